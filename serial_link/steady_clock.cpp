#include "serial_link/steady_clock.h"

#include <chrono>
#include <thread>

namespace quorvel {

double SteadyClock::now() {
    return monotonic_seconds();
}

void SteadyClock::wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace quorvel
