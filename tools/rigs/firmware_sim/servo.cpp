#include "tools/rigs/firmware_sim/servo.h"

#include <algorithm>

namespace quorvel {

namespace {

// Pulses far outside the servo's range are glitches (a reset in mid-pulse, a pin changing
// direction), which a real servo ignores too.
constexpr double SHORTEST_PULSE_SECONDS = 400e-6;
constexpr double LONGEST_PULSE_SECONDS = 2600e-6;

double angle_for_pulse(double width) {
    const double span = Servo::PULSE_AT_180_SECONDS - Servo::PULSE_AT_0_SECONDS;
    return std::clamp((width - Servo::PULSE_AT_0_SECONDS) / span * 180.0, 0.0, 180.0);
}

}  // namespace

void Servo::on_signal(bool high, double t) {
    if (high == high_) {
        return;
    }
    high_ = high;
    if (high) {
        rose_at_ = t;
        return;
    }
    const double width = t - rose_at_;
    if (width < SHORTEST_PULSE_SECONDS || width > LONGEST_PULSE_SECONDS) {
        return;
    }
    angle_ = angle_at(t);
    moved_at_ = t;
    target_ = angle_for_pulse(width);
}

double Servo::angle_at(double t) const {
    const double reach = SLEW_DEGREES_PER_SECOND * std::max(0.0, t - moved_at_);
    return std::clamp(target_, angle_ - reach, angle_ + reach);
}

}  // namespace quorvel
