#pragma once

#include "base/clock.h"

namespace quorvel {

// The real monotonic clock and real, uninterruptible sleeps.
class SteadyClock : public Clock {
public:
    double now() override;
    void wait(double seconds) override;
};

}  // namespace quorvel
