#pragma once

#include <chrono>
#include <thread>

#include "base/clock.h"

namespace quorvel {

// The real monotonic clock and real sleeps, for the board alone (it links no serial code).
class BoardClock : public Clock {
public:
    double now() override { return monotonic_seconds(); }
    void wait(double seconds) override {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

}  // namespace quorvel
