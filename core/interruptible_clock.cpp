#include "core/interruptible_clock.h"

#include <poll.h>

#include <cmath>
#include <utility>

namespace quorvel {

InterruptibleClock::InterruptibleClock(const Interrupt& interrupt,
                                       std::function<void()> on_interrupt)
    : interrupt_(interrupt), on_interrupt_(std::move(on_interrupt)) {}

double InterruptibleClock::now() {
    return monotonic_seconds();
}

void InterruptibleClock::wait(double seconds) {
    const double deadline = now() + seconds;
    for (double left = seconds; left > 0 && !interrupt_.requested(); left = deadline - now()) {
        pollfd pipe{interrupt_.fd(), POLLIN, 0};
        ::poll(&pipe, 1, static_cast<int>(std::ceil(left * 1000)));
    }
    if (interrupt_.requested()) {
        on_interrupt_();
    }
}

}  // namespace quorvel
