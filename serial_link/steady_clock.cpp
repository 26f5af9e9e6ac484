#include "serial_link/steady_clock.h"

#include <chrono>
#include <thread>

namespace quorvel {

double SteadyClock::now() {
    const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since_epoch).count();
}

void SteadyClock::wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace quorvel
