#pragma once

#include <string>

#include "serial_link/port.h"

namespace quorvel {

// Lists one port, the simulated board's pseudo-terminal, and opens it with the program's own
// QtPort, so that its bytes take the road a real board's take.
class BoardPortBackend : public PortBackend {
public:
    explicit BoardPortBackend(std::string device) : device_(std::move(device)) {}

    PortList list_ports() override;
    std::unique_ptr<Port> create_port() override;

    // A board that came back on another pseudo-terminal.
    void set_device(std::string device) { device_ = std::move(device); }

private:
    std::string device_;
};

}  // namespace quorvel
