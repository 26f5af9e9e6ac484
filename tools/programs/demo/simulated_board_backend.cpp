#include "tools/programs/demo/simulated_board_backend.h"

#include "tools/programs/board/board_stream.h"
#include "tools/programs/demo/simulated_board_port.h"

namespace quorvel {

PortList SimulatedBoardBackend::list_ports() {
    return {{SimulatedBoardPort::DEVICE, BOARD_DESCRIPTION}};
}

std::unique_ptr<Port> SimulatedBoardBackend::create_port() {
    return std::make_unique<SimulatedBoardPort>(options_, clock_);
}

}  // namespace quorvel
