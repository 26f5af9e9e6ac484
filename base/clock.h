#pragma once

namespace quorvel {

// Seconds on the steady clock: the time base of every real Clock.
double monotonic_seconds();

// Monotonic time and blocking waits, injected so that tests need not wait real seconds.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic clock; only differences mean anything.
    virtual double now() = 0;
    virtual void wait(double seconds) = 0;
};

}  // namespace quorvel
