#pragma once

#include <chrono>

namespace quorvel {

// Seconds on the steady clock: the time base of every real Clock.
inline double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Monotonic time and blocking waits, injected so that tests need not wait real seconds.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic clock; only differences mean anything.
    virtual double now() = 0;
    virtual void wait(double seconds) = 0;
};

}  // namespace quorvel
