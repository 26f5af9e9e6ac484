#pragma once

#include <filesystem>
#include <vector>

#include "serial_link/port.h"
#include "serial_link/port_names.h"

namespace quorvel {

// The platform's serial ports, through Qt, with what the system's device tree (`sysfs`) says
// of them.
class QtPortBackend : public PortBackend {
public:
    explicit QtPortBackend(std::filesystem::path sysfs = "/sys") : sysfs_(std::move(sysfs)) {}

    // The ports that the enumerator reports, in its order, listed afresh on each call, as
    // shown_ports() gives them.
    PortList list_ports() override;
    std::unique_ptr<Port> create_port() override;

    // `found` without the ports that have no device behind them, and told apart where their
    // descriptions repeat. Reads sysfs only: opening a port to ask may disturb what is behind it.
    PortList shown_ports(std::vector<FoundPort> found) const;

private:
    // The terminal's own directory in sysfs (/sys/class/tty/ttyUSB0).
    std::filesystem::path tty_directory(const FoundPort& port) const;

    std::filesystem::path sysfs_;
};

}  // namespace quorvel
