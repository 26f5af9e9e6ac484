#pragma once

#include "base/clock.h"
#include "serial_link/port.h"
#include "tools/programs/board/board_options.h"

namespace quorvel {

// Lists one port, the simulated board, described as BOARD_DESCRIPTION, and makes its ports.
class SimulatedBoardBackend : public PortBackend {
public:
    // `clock` must outlive the ports made here, and be on the main loop's time base.
    SimulatedBoardBackend(BoardOptions options, Clock& clock)
        : options_(std::move(options)), clock_(clock) {}

    PortList list_ports() override;
    std::unique_ptr<Port> create_port() override;

private:
    BoardOptions options_;
    Clock& clock_;
};

}  // namespace quorvel
