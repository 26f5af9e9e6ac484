#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "base/tables.h"
#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel::bench {

// A board sweeping 0 -> 180 -> 0 at a steady rate, with whole distances that change from one
// sweep to the next, so that the table at the end tells whether any sample was lost.
class BoardFeed {
public:
    // The most a board at 9600 baud sends.
    static constexpr double LINES_PER_SECOND = 160.0;

    explicit BoardFeed(double lines_per_second = LINES_PER_SECOND)
        : lines_per_second_(lines_per_second) {}

    // Writes for `seconds`, each line at its own scheduled time; returns the table a program that
    // stored every line must hold.
    DistTable run(PseudoTerminal& board, double seconds) {
        write_for(board, seconds);
        return expected_;
    }

    // Goes on with the sweep for `seconds`, each line at its own scheduled time (the lines whose
    // time has come in one write, so that a fast rate is not held back by the writes); returns
    // how many lines it wrote. A reader that falls behind holds the writes back.
    long write_for(PseudoTerminal& board, double seconds) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto at_line = [&](long i) {
            return start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(i / lines_per_second_));
        };
        const auto count = static_cast<long>(seconds * lines_per_second_);
        long written = 0;
        while (written < count) {
            std::this_thread::sleep_until(at_line(written));
            const std::chrono::duration<double> elapsed = Clock::now() - start;
            const long due =
                std::min(count, static_cast<long>(elapsed.count() * lines_per_second_) + 1);
            std::string bytes;
            for (; written < due; ++written) {
                bytes += next_line();
            }
            board.write(bytes);
        }
        return count;
    }

private:
    std::string next_line() {
        const long step = sent_ % 360;
        const long angle = step <= 180 ? step : 360 - step;
        const long distance = (angle * 7 + sent_ / 360 * 13) % 101;
        expected_[static_cast<std::size_t>(angle)] = distance;
        ++sent_;
        return std::to_string(angle) + "," + std::to_string(distance) + "\r\n";
    }

    double lines_per_second_;
    long sent_ = 0;
    DistTable expected_ = make_dist();
};

}  // namespace quorvel::bench
