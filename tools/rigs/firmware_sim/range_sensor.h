#pragma once

#include <optional>

#include "tools/programs/scene/scene.h"

namespace quorvel {

// The echo pulse that answers one trigger, in seconds from the end of the trigger pulse.
struct Echo {
    double delay;
    double width;
};

// An ultrasonic range sensor of the trigger/echo kind looking into a scene: a trigger pulse of
// at least 10 us sends a burst, and the echo pin then stays high for the round trip to the
// nearest obstacle, 58 us per centimetre. Times are in seconds of board time.
class RangeSensor {
public:
    static constexpr double SECONDS_PER_CM = 58e-6;
    static constexpr double MAX_RANGE_CM = 400.0;

    explicit RangeSensor(Scene scene) : scene_(std::move(scene)) {}

    // The level of the trigger pin from time `t` on, with the sensor facing `bearing` degrees.
    // Returns the echo to drive when a valid trigger pulse ends and an obstacle is in range.
    std::optional<Echo> on_trigger(bool high, double t, double bearing);

private:
    Scene scene_;
    bool high_ = false;
    double rose_at_ = 0.0;
};

}  // namespace quorvel
