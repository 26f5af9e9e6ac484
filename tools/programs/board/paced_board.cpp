#include "tools/programs/board/paced_board.h"

#include "tools/programs/board/pace.h"
#include "tools/programs/scene/scene.h"

namespace quorvel {

PacedBoard::PacedBoard(const BoardOptions& options, double now)
    : stream_(demo_scene(), options.seed, options.faults), rate_(options.rate), due_(now) {
    if (options.hang_up_after) {
        hang_up_at_ = now + *options.hang_up_after;
    }
}

std::string PacedBoard::sent_until(double now) {
    std::string bytes;
    while (!hung_up_ && due_ <= now) {
        const Piece piece = stream_.next();
        if (hang_up_at_ && due_ >= *hang_up_at_) {
            bytes.append(piece.bytes, 0, piece.bytes.size() / 2);
            hung_up_ = true;
            break;
        }
        bytes += piece.bytes;
        due_ = next_piece_due(due_, now, piece, rate_);
    }
    return bytes;
}

void PacedBoard::restart(double now) {
    stream_.restart();
    due_ = now;
}

}  // namespace quorvel
