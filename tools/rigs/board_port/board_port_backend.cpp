/*
 * Offers the one configured device as the whole port list and makes a new QtPort for each request.
 */
#include "tools/rigs/board_port/board_port_backend.h"

#include "serial_link/qt_port.h"
#include "tools/programs/board/board_stream.h"

namespace quorvel {

PortList BoardPortBackend::list_ports() {
    return {{device_, BOARD_DESCRIPTION}};
}

std::unique_ptr<Port> BoardPortBackend::create_port() {
    return std::make_unique<QtPort>();
}

}  // namespace quorvel
