#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "tools/programs/board/board_stream.h"

namespace quorvel {

inline constexpr double BAUD = 9600.0;
// A start bit, eight data bits and a stop bit per byte.
inline constexpr double BITS_PER_BYTE = 10.0;

// Seconds that sending `bytes` takes: what the line allows, or 1/rate per line when a line rate
// is given and is the slower of the two.
inline double pace_seconds(std::size_t bytes, bool is_line, std::optional<double> rate) {
    const double on_the_wire = static_cast<double>(bytes) * BITS_PER_BYTE / BAUD;
    if (is_line && rate && 1.0 / *rate > on_the_wire) {
        return 1.0 / *rate;
    }
    return on_the_wire;
}

// A board held up (a writer blocked by a full pseudo-terminal, a reader that did not ask) resumes
// its pace after this much delay rather than racing to catch up.
inline constexpr double MAX_LAG = 0.1;

// When the piece after `piece` is due, `piece` having been due at `due` and sent at `now`.
inline double next_piece_due(double due, double now, const Piece& piece,
                             std::optional<double> rate) {
    return std::max(due, now - MAX_LAG) +
           pace_seconds(piece.bytes.size(), piece.kind != Piece::Kind::fault, rate);
}

}  // namespace quorvel
