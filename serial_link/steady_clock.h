#pragma once

#include "serial_link/clock.h"

namespace quorvel {

// The real monotonic clock and real, uninterruptible sleeps.
class SteadyClock : public Clock {
public:
    double now() override;
    void wait(double seconds) override;
};

}  // namespace quorvel
