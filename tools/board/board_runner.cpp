#include "tools/board/board_runner.h"

#include <algorithm>

#include "tools/board/pace.h"

namespace quorvel {

namespace {
constexpr double MAX_LAG = 0.1;
}

void run_board(const BoardOptions& options, ByteSink& sink, Clock& clock,
               const std::function<bool()>& reset_requested) {
    BoardStream stream(demo_scene(), options.seed, options.faults);
    const double start = clock.now();
    double due = start;
    for (;;) {
        if (reset_requested()) {
            stream.restart();
        }
        const Piece piece = stream.next();
        if (options.hang_up_after && clock.now() - start >= *options.hang_up_after) {
            sink.write(std::string_view(piece.bytes).substr(0, piece.bytes.size() / 2));
            sink.hang_up();
            return;
        }
        sink.write(piece.bytes);
        // A writer held up (by a full pseudo-terminal, say) resumes the pace rather than racing to
        // catch up.
        due = std::max(due, clock.now() - MAX_LAG) +
              pace_seconds(piece.bytes.size(), piece.kind != Piece::Kind::fault, options.rate);
        if (const double ahead = due - clock.now(); ahead > 0) {
            clock.wait(ahead);
        }
    }
}

}  // namespace quorvel
