#include "tools/programs/board/board_runner.h"

#include "tools/programs/board/pace.h"

namespace quorvel {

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
        due = next_piece_due(due, clock.now(), piece, options.rate);
        if (const double ahead = due - clock.now(); ahead > 0) {
            clock.wait(ahead);
        }
    }
}

}  // namespace quorvel
