#pragma once

#include <functional>

#include "base/clock.h"
#include "core/interrupt.h"

namespace quorvel {

// The monotonic clock that the program gives the serial link and the main loop. Its waits sleep
// on the interrupt's wake-up, so that Ctrl+C cuts them short at once and runs `on_interrupt`,
// which is expected to end the program. Its pauses (the open sequence's DTR pulse, the board's
// boot, the pause after a failed attempt: seconds in all) go on handling the window system's
// events as well, so that the window repaints and answers the window manager and Windows
// throughout, while the user's input waits for the sequence to end. The main loop's short rests
// between frames stay plain waits: handling events there would wake the loop for every byte
// that comes, which the rest is there to gather.
class InterruptibleClock : public Clock {
public:
    InterruptibleClock(Interrupt& interrupt, std::function<void()> on_interrupt);

    double now() override;
    void wait(double seconds) override;
    void pause(double seconds) override;

private:
    void end_if_interrupted();

    Interrupt& interrupt_;
    std::function<void()> on_interrupt_;
};

}  // namespace quorvel
