#pragma once

#include "serial_link/port.h"

namespace quorvel {

// The machine's COM ports, through the Win32 API.
class Win32PortBackend : public PortBackend {
public:
    // Listed afresh on each call: SetupAPI's ports first, then the registry's.
    PortList list_ports() override;
    std::unique_ptr<Port> create_port() override;
};

}  // namespace quorvel
