#pragma once

#include <string>
#include <vector>

#include "serial_link/port_entry.h"

namespace quorvel {

// One port as the platform's enumerator finds it, with what may tell it apart from a twin.
struct FoundPort {
    std::string device;
    std::string description;
    std::string serial_number;  // empty when the device has none
    std::string location;       // where it is plugged in, in words ("USB 1-1.2"); may be empty
};

// The ports as the prompt shows them. Two adapters of one make share a description, so where
// descriptions repeat each such port gains what tells it apart: its serial number when no other
// of them has the same, else where it is plugged in.
PortList tell_apart(const std::vector<FoundPort>& found);

}  // namespace quorvel
