#pragma once

#include <functional>

#include "base/clock.h"
#include "core/interrupt.h"

namespace quorvel {

// The monotonic clock that the program gives the serial link and the main loop. Its waits (the
// DTR pulse, the board's boot, the pause after a failed attempt, the loop's rest between frames)
// go on handling the window system's events, so that the window repaints and answers the window
// manager and Windows throughout the open sequence's seconds, while the user's input waits for
// the sequence to end. They sleep on the interrupt's wake-up, so that Ctrl+C cuts them short at
// once and runs `on_interrupt`, which is expected to end the program.
class InterruptibleClock : public Clock {
public:
    InterruptibleClock(Interrupt& interrupt, std::function<void()> on_interrupt);

    double now() override;
    void wait(double seconds) override;

private:
    Interrupt& interrupt_;
    std::function<void()> on_interrupt_;
};

}  // namespace quorvel
