#pragma once

#include "base/clock.h"
#include "serial_link/port.h"

namespace quorvel {

// The platform's serial ports, through Qt.
class QtPortBackend : public PortBackend {
public:
    // `clock` times the lines of every port made here; it must outlive them.
    explicit QtPortBackend(Clock& clock) : clock_(clock) {}

    // Every port the enumerator reports, in its order, listed afresh on each call. On Linux this
    // probes ttyS devices by opening them.
    PortList list_ports() override;
    std::unique_ptr<Port> create_port() override;

private:
    Clock& clock_;
};

}  // namespace quorvel
