#pragma once

#include "base/clock.h"
#include "serial_link/port.h"

namespace quorvel {

// The machine's COM ports, through the Win32 API.
class Win32PortBackend : public PortBackend {
public:
    // `clock` times the 1 s gap that ends a line; it must outlive every port made here.
    explicit Win32PortBackend(Clock& clock) : clock_(clock) {}

    // Listed afresh on each call: SetupAPI's ports first, then the registry's.
    PortList list_ports() override;
    std::unique_ptr<Port> create_port() override;

private:
    Clock& clock_;
};

}  // namespace quorvel
