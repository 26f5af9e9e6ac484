#include "serial_link/win32_port_backend.h"

#include "serial_link/system_port_backend.h"
#include "serial_link/win32_port_list.h"
#include "serial_link/win32_port_waker.h"

namespace quorvel {

PortList Win32PortBackend::list_ports() {
    return list_com_ports();
}

std::unique_ptr<Port> Win32PortBackend::create_port() {
    return std::make_unique<WakingWin32Port>();
}

std::unique_ptr<PortBackend> make_system_port_backend() {
    return std::make_unique<Win32PortBackend>();
}

}  // namespace quorvel
