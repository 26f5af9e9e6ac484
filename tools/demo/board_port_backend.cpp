#include "tools/demo/board_port_backend.h"

#include "serial_link/qt_port.h"
#include "tools/demo/simulated_board.h"

namespace quorvel {

PortList BoardPortBackend::list_ports() {
    return {{device_, SimulatedBoard::DESCRIPTION}};
}

std::unique_ptr<Port> BoardPortBackend::create_port() {
    return std::make_unique<QtPort>();
}

}  // namespace quorvel
