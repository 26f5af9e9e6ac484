#pragma once

#include <string>

#include "base/clock.h"
#include "serial_link/port.h"

namespace quorvel {

// Lists one port, the simulated board's pseudo-terminal, and opens it with the program's own
// QtPort, so that its bytes take the road a real board's take. The ports gather lines on `clock`,
// which must outlive them.
class BoardPortBackend : public PortBackend {
public:
    BoardPortBackend(std::string device, Clock& clock)
        : device_(std::move(device)), clock_(clock) {}

    PortList list_ports() override;
    std::unique_ptr<Port> create_port() override;

    // A board that came back on another pseudo-terminal.
    void set_device(std::string device) { device_ = std::move(device); }

private:
    std::string device_;
    Clock& clock_;
};

}  // namespace quorvel
