#include "tools/programs/scene/scene.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

std::optional<double> Scene::range_at(double bearing) const {
    std::optional<double> nearest;
    for (const Obstacle& obstacle : obstacles_) {
        if (std::abs(bearing - obstacle.bearing) <= obstacle.half_width) {
            nearest = std::min(nearest.value_or(obstacle.range), obstacle.range);
        }
    }
    return nearest;
}

Scene demo_scene() {
    return Scene({
        {25.0, 25.0, 85.0},   // wall on the right
        {67.0, 17.0, 90.0},   // far wall ahead, either side of an open doorway
        {123.0, 17.0, 90.0},  // that returns no echo between 84 and 106 degrees
        {160.0, 20.0, 70.0},  // wall on the left
        {30.0, 6.0, 40.0},    // a box
        {75.0, 4.0, 25.0},    // a chair leg, close by
        {120.0, 8.0, 55.0},   // a cabinet
    });
}

}  // namespace quorvel
