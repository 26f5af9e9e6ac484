#pragma once

#include <optional>
#include <vector>

namespace quorvel {

// Something the range sensor can see: it covers the bearings within half_width of bearing.
struct Obstacle {
    double bearing;     // degrees, 0 to the right, counter-clockwise
    double half_width;  // degrees
    double range;       // distance units (centimetres for the reference firmware)
};

// A fixed room for the simulated boards: a far wall and a few objects in front of it.
class Scene {
public:
    explicit Scene(std::vector<Obstacle> obstacles) : obstacles_(std::move(obstacles)) {}

    // The nearest obstacle at `bearing`, or nothing when the sensor gets no echo.
    std::optional<double> range_at(double bearing) const;

    const std::vector<Obstacle>& obstacles() const { return obstacles_; }

private:
    std::vector<Obstacle> obstacles_;
};

// The room both simulated boards show: objects at known bearings and ranges, and an open gap in
// the far wall where no echo returns.
Scene demo_scene();

}  // namespace quorvel
