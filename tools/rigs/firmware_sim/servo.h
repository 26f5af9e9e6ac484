#pragma once

namespace quorvel {

// A hobby servo on the board's servo pin: it reads the width of each pulse as a target angle and
// turns towards it at a limited speed. Times are in seconds of board time.
class Servo {
public:
    // 60 degrees in 0.15 s, the speed of a common micro servo.
    static constexpr double SLEW_DEGREES_PER_SECOND = 60.0 / 0.15;
    static constexpr double PULSE_AT_0_SECONDS = 544e-6;
    static constexpr double PULSE_AT_180_SECONDS = 2400e-6;

    // The level of the signal pin from time `t` on.
    void on_signal(bool high, double t);
    // Where the horn points at time `t`, in degrees.
    double angle_at(double t) const;

private:
    bool high_ = false;
    double rose_at_ = 0.0;
    double angle_ = 90.0;  // wherever the horn was left before power-on
    double target_ = 90.0;
    double moved_at_ = 0.0;
};

}  // namespace quorvel
