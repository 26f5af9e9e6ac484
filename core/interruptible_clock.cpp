#include "core/interruptible_clock.h"

#include <utility>

namespace quorvel {

InterruptibleClock::InterruptibleClock(Interrupt& interrupt, std::function<void()> on_interrupt)
    : interrupt_(interrupt), on_interrupt_(std::move(on_interrupt)) {}

double InterruptibleClock::now() {
    return monotonic_seconds();
}

void InterruptibleClock::wait(double seconds) {
    interrupt_.wait(seconds);
    end_if_interrupted();
}

void InterruptibleClock::pause(double seconds) {
    interrupt_.wait_handling_events(seconds);
    end_if_interrupted();
}

void InterruptibleClock::end_if_interrupted() {
    if (interrupt_.requested()) {
        on_interrupt_();
    }
}

}  // namespace quorvel
