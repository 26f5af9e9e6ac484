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
    // A wait that the program's window lives through, for the long ones (the open sequence's):
    // meanwhile the window goes on repainting and answering the window system, while the caller
    // stays held. Where no window needs it, the same as wait().
    virtual void pause(double seconds) { wait(seconds); }
};

}  // namespace quorvel
