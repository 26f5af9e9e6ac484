#pragma once

#include <string>
#include <vector>

namespace quorvel {

// One serial port as the platform's enumerator reports it.
struct PortEntry {
    std::string device;       // the name the port is opened by, e.g. /dev/ttyUSB0 or COM3
    std::string description;  // human-readable, as the enumerator gives it

    bool operator==(const PortEntry&) const = default;
};

using PortList = std::vector<PortEntry>;

}  // namespace quorvel
