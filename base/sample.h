#pragma once

namespace quorvel {

// One reading from the board: the angle in degrees and the distance, both as sent.
struct Sample {
    double angle;
    double d;
};

}  // namespace quorvel
