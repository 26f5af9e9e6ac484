#include "tests/support/fakes/fake_clock.h"

#include <sstream>

namespace quorvel::testing {

void FakeClock::wait(double seconds) {
    if (journal_ != nullptr) {
        std::ostringstream entry;
        entry << "wait " << seconds;
        journal_->push_back(entry.str());
    }
    waits.push_back(seconds);
    t += seconds;
    if (static_cast<int>(waits.size()) == interrupt_at_wait) {
        throw Interrupted{};
    }
}

}  // namespace quorvel::testing
