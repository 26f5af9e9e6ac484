#pragma once

#include <vector>

#include "base/clock.h"
#include "tests/support/fakes/journal.h"

namespace quorvel::testing {

// Thrown by FakeClock to stand for an interruption that is not a std::exception.
struct Interrupted {};

// Time stands still unless a test or a wait moves it.
class FakeClock : public Clock {
public:
    explicit FakeClock(double start = 1000.0) : t(start) {}
    // Also notes each wait in `journal`, as "wait 0.5".
    explicit FakeClock(Journal& journal, double start = 0) : t(start), journal_(&journal) {}

    double now() override { return t; }
    void wait(double seconds) override;
    void set(double seconds) { t = seconds; }

    double t;
    // Every wait, in seconds, in order.
    std::vector<double> waits;
    // The wait (1-based) that throws Interrupted; 0 never interrupts.
    int interrupt_at_wait = 0;

private:
    Journal* journal_ = nullptr;
};

// Real time whose waits take none: the frames and the lines on the program's own time base, and
// the open sequence's pauses over at once.
class InstantWaitClock : public Clock {
public:
    double now() override { return monotonic_seconds(); }
    void wait(double) override {}
};

}  // namespace quorvel::testing
