#pragma once

#include <functional>

#include "base/clock.h"
#include "tools/programs/board/board_options.h"
#include "tools/programs/board/byte_sink.h"

namespace quorvel {

// Sends the board's stream into `sink` at the pace the options ask for, until the sink fails or
// the hang-up time comes; then hangs up in the middle of a line. Whenever `reset_requested`
// says so, the board starts over, as a real board does on a DTR pulse.
void run_board(const BoardOptions& options, ByteSink& sink, Clock& clock,
               const std::function<bool()>& reset_requested);

}  // namespace quorvel
