#pragma once

#include <functional>

#include "base/clock.h"
#include "core/interrupt.h"

namespace quorvel {

// The monotonic clock that the program gives the serial link: its waits (the DTR pulse, the pause
// after a failed attempt) sleep on the interrupt's wake-up, so that Ctrl+C cuts them short at once
// and runs `on_interrupt`, which is expected to end the program.
class InterruptibleClock : public Clock {
public:
    InterruptibleClock(const Interrupt& interrupt, std::function<void()> on_interrupt);

    double now() override;
    void wait(double seconds) override;

private:
    const Interrupt& interrupt_;
    std::function<void()> on_interrupt_;
};

}  // namespace quorvel
