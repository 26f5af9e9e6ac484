#pragma once

#include <memory>

#include "base/clock.h"
#include "serial_link/port.h"

namespace quorvel {

// The machine's own serial ports: through Qt SerialPort on Linux, through the Win32 API on
// Windows; the build picks the file that defines it. `clock` times the gap that ends a line and
// must outlive the ports.
std::unique_ptr<PortBackend> make_system_port_backend(Clock& clock);

}  // namespace quorvel
