#pragma once

#include <memory>

#include "serial_link/port.h"

namespace quorvel {

// The machine's own serial ports: through Qt SerialPort on Linux, through the Win32 API on
// Windows; the build picks the file that defines it.
std::unique_ptr<PortBackend> make_system_port_backend();

}  // namespace quorvel
