#include "tools/rigs/firmware_sim/servo.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Sends one pulse of `width` seconds that ends at `end`.
void pulse(Servo& servo, double width, double end) {
    servo.on_signal(true, end - width);
    servo.on_signal(false, end);
}

TEST(Servo, TurnsTowardThePulsedAngleAtItsSlewRateAndStopsThere) {
    Servo servo;
    pulse(servo, Servo::PULSE_AT_0_SECONDS, 1.0);
    EXPECT_DOUBLE_EQ(servo.angle_at(1.0), 90.0);
    // 60 degrees in 0.15 s: two thirds of the way to 0 after 0.15 s, there after 0.225 s.
    EXPECT_NEAR(servo.angle_at(1.15), 30.0, 1e-9);
    EXPECT_NEAR(servo.angle_at(1.225), 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(servo.angle_at(5.0), 0.0);
}

TEST(Servo, TurnsBackFromWhereTheHornIsNotFromTheOldTarget) {
    Servo servo;
    pulse(servo, Servo::PULSE_AT_0_SECONDS, 1.0);
    pulse(servo, Servo::PULSE_AT_180_SECONDS, 1.1);
    EXPECT_NEAR(servo.angle_at(1.1), 50.0, 1e-9);
    EXPECT_NEAR(servo.angle_at(1.25), 110.0, 1e-9);
    EXPECT_NEAR(servo.angle_at(9.0), 180.0, 1e-9);
}

TEST(Servo, IgnoresGlitchesAndRepeatedLevels) {
    Servo servo;
    pulse(servo, 100e-6, 1.0);  // a reset in mid-pulse
    pulse(servo, 5e-3, 2.0);    // a pin left high for a while
    EXPECT_DOUBLE_EQ(servo.angle_at(3.0), 90.0);

    // simavr reports an output pin twice per change; the second report is not a new edge.
    servo.on_signal(true, 4.0);
    servo.on_signal(true, 4.0 + 0.5e-3);
    servo.on_signal(false, 4.0 + Servo::PULSE_AT_180_SECONDS);
    servo.on_signal(false, 4.0 + 3e-3);
    EXPECT_NEAR(servo.angle_at(5.0), 180.0, 1e-9);
}

}  // namespace
}  // namespace quorvel
