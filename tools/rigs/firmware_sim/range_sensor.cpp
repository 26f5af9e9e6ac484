#include "tools/rigs/firmware_sim/range_sensor.h"

namespace quorvel {

namespace {

constexpr double SHORTEST_TRIGGER_SECONDS = 10e-6;
// The sensor sends eight cycles at 40 kHz before it raises the echo line.
constexpr double BURST_SECONDS = 8 / 40e3;

}  // namespace

std::optional<Echo> RangeSensor::on_trigger(bool high, double t, double bearing) {
    if (high == high_) {
        return std::nullopt;
    }
    high_ = high;
    if (high) {
        rose_at_ = t;
        return std::nullopt;
    }
    // Allow for the rounding of board time to whole clock cycles.
    if (t - rose_at_ < SHORTEST_TRIGGER_SECONDS * 0.99) {
        return std::nullopt;
    }
    const std::optional<double> range = scene_.range_at(bearing);
    if (!range || *range > MAX_RANGE_CM) {
        return std::nullopt;
    }
    return Echo{BURST_SECONDS, *range * SECONDS_PER_CM};
}

}  // namespace quorvel
