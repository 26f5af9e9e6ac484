#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "base/tables.h"
#include "tools/pty/pseudo_terminal.h"

namespace quorvel::bench {

// A board sweeping 0 -> 180 -> 0 at a steady rate, with whole distances that change from one
// sweep to the next, so that the table at the end tells whether any sample was lost.
class BoardFeed {
public:
    static constexpr double LINES_PER_SECOND = 160.0;

    // Writes for `seconds` at LINES_PER_SECOND, each line at its own scheduled time; returns the
    // table a program that stored every line must hold.
    DistTable run(PseudoTerminal& board, double seconds) {
        write_for(board, seconds);
        return expected_;
    }

    // Goes on with the sweep for `seconds`, each line at its own scheduled time; returns how many
    // lines it wrote.
    long write_for(PseudoTerminal& board, double seconds) {
        const auto start = std::chrono::steady_clock::now();
        const auto count = static_cast<long>(seconds * LINES_PER_SECOND);
        for (long i = 0; i < count; ++i) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(i / LINES_PER_SECOND)));
            write_next(board);
        }
        return count;
    }

private:
    void write_next(PseudoTerminal& board) {
        const long step = sent_ % 360;
        const long angle = step <= 180 ? step : 360 - step;
        const long distance = (angle * 7 + sent_ / 360 * 13) % 101;
        board.write(std::to_string(angle) + "," + std::to_string(distance) + "\r\n");
        expected_[static_cast<std::size_t>(angle)] = distance;
        ++sent_;
    }

    long sent_ = 0;
    DistTable expected_ = make_dist();
};

}  // namespace quorvel::bench
