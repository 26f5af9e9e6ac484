#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace quorvel {

// One cell per whole degree, 0 to 180.
inline constexpr std::size_t CELLS = 181;

using AngleTable = std::array<double, CELLS>;
// Signed 64-bit, so that whatever whole distance a board sends fits, negative ones included.
using DistTable = std::array<std::int64_t, CELLS>;

// Multiplying before dividing gives the same doubles as the board's own k * pi / 180.
inline AngleTable make_theta() {
    AngleTable theta{};
    for (std::size_t k = 0; k < CELLS; ++k) {
        theta[k] = static_cast<double>(k) * std::numbers::pi / 180.0;
    }
    return theta;
}

// A small half-ring of dots near the centre until readings arrive.
inline DistTable make_dist() {
    DistTable dist{};
    dist.fill(1);
    return dist;
}

}  // namespace quorvel
