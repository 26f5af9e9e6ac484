#pragma once

#include <cstddef>
#include <optional>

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

}  // namespace quorvel
