#include "tools/rigs/firmware_sim/range_sensor.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvel {
namespace {

struct TriggerCase {
    const char* rule;
    double trigger_seconds;
    double bearing;
    std::optional<double> echo_seconds;
};

const TriggerCase CASES[] = {
    {"the echo lasts 58 us per centimetre to the obstacle", 10e-6, 45.0, 25 * 58e-6},
    {"the nearest of two overlapping obstacles answers", 10e-6, 55.0, 20 * 58e-6},
    {"nothing at that bearing gives no echo", 10e-6, 120.0, std::nullopt},
    {"an obstacle beyond the sensor's reach gives no echo", 10e-6, 150.0, std::nullopt},
    {"a trigger shorter than 10 us is ignored", 5e-6, 45.0, std::nullopt},
};

TEST(RangeSensor, AnswersATriggerWithTheRoundTripToTheNearestObstacle) {
    for (const TriggerCase& row : CASES) {
        SCOPED_TRACE(row.rule);
        RangeSensor sensor(Scene({{50.0, 10.0, 25.0}, {60.0, 5.0, 20.0}, {150.0, 5.0, 500.0}}));
        EXPECT_EQ(sensor.on_trigger(true, 1.0, row.bearing), std::nullopt);
        const std::optional<Echo> echo =
            sensor.on_trigger(false, 1.0 + row.trigger_seconds, row.bearing);
        ASSERT_EQ(echo.has_value(), row.echo_seconds.has_value());
        if (echo) {
            EXPECT_NEAR(echo->width, *row.echo_seconds, 1e-12);
            EXPECT_GT(echo->delay, 0.0);
        }
    }
}

TEST(RangeSensor, ARepeatedLowLevelIsNotASecondTrigger) {
    RangeSensor sensor(Scene({{90.0, 90.0, 30.0}}));
    sensor.on_trigger(true, 1.0, 90.0);
    EXPECT_TRUE(sensor.on_trigger(false, 1.0 + 10e-6, 90.0));
    EXPECT_FALSE(sensor.on_trigger(false, 1.0 + 20e-6, 90.0));
}

}  // namespace
}  // namespace quorvel
