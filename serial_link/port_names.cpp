#include "serial_link/port_names.h"

#include <algorithm>

namespace quorvel {

namespace {

template <class Field>
long sharing(const std::vector<FoundPort>& found, const FoundPort& port, Field field) {
    return std::count_if(found.begin(), found.end(), [&](const FoundPort& other) {
        return other.description == port.description && other.*field == port.*field;
    });
}

std::string told_apart(const std::vector<FoundPort>& found, const FoundPort& port) {
    if (sharing(found, port, &FoundPort::description) < 2) {
        return port.description;
    }
    if (!port.serial_number.empty() && sharing(found, port, &FoundPort::serial_number) == 1) {
        return port.description + " (serial " + port.serial_number + ")";
    }
    if (!port.location.empty()) {
        return port.description + " (" + port.location + ")";
    }
    return port.description;
}

}  // namespace

PortList tell_apart(const std::vector<FoundPort>& found) {
    PortList ports;
    for (const FoundPort& port : found) {
        ports.push_back({port.device, told_apart(found, port)});
    }
    return ports;
}

}  // namespace quorvel
