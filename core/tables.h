#pragma once

#include <array>
#include <numbers>

#include "core/intake.h"

namespace quorvel {

using AngleTable = std::array<double, CELLS>;

// k * pi / 180 for every whole degree k, multiplied before dividing.
inline AngleTable make_theta() {
    AngleTable theta{};
    for (std::size_t k = 0; k < CELLS; ++k) {
        theta[k] = static_cast<double>(k) * std::numbers::pi / 180.0;
    }
    return theta;
}

// Every cell starts at 1, a small half-ring of dots near the centre until readings arrive.
inline DistTable make_dist() {
    DistTable dist{};
    dist.fill(1);
    return dist;
}

}  // namespace quorvel
