#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "base/tables.h"
#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel::bench {

// The soak's board, on a thread of its own: it sends a sweep at a steady line rate, with a burst
// of garbage now and then, and on request stops, hangs up and comes back on a new
// pseudo-terminal. It keeps the table that a program which stored every sample must hold.
class SoakBoard {
public:
    enum class State {
        waiting,     // plugged in, sending nothing until the program is connected
        sending,     // sending samples and garbage
        drained,     // sent its last sample of the connection; `expected` is final for now
        hanging_up,  // asked to hang up and come back
        plugged_in   // back on a new terminal, `device` says which; nothing sent yet
    };

    static constexpr double LINES_PER_SECOND = 160.0;
    // How long the board stays away between hanging up and coming back.
    static constexpr double AWAY_SECONDS = 2.0;

    explicit SoakBoard(double garbage_every_seconds);
    ~SoakBoard();
    SoakBoard(const SoakBoard&) = delete;
    SoakBoard& operator=(const SoakBoard&) = delete;

    State state() const { return state_.load(); }
    // The terminal the board is on now; stable while the state is not hanging_up.
    std::string device() const;
    // What the program's table must hold; read it only in the drained state.
    const DistTable& expected() const { return expected_; }
    long samples_sent() const { return samples_sent_.load(); }
    long garbage_bursts() const { return garbage_bursts_.load(); }
    // CPU seconds the board's own thread has used, to be left out of the program's share.
    double cpu_seconds();

    // The program is connected: start sending.
    void start_sending() { state_ = State::sending; }
    // Stop sending after the current line; the state turns drained.
    void drain() { drain_requested_ = true; }
    // From drained: hang up mid-line, stay away a while, come back on a new terminal.
    void hang_up_and_return() { state_ = State::hanging_up; }
    // Ends the thread after the current step.
    void stop() { stop_ = true; }

private:
    void run();
    void send_for_a_while();
    void send_sample();
    void send_garbage();
    void hang_up_and_come_back();

    std::atomic<State> state_{State::waiting};
    std::atomic<bool> drain_requested_{false};
    std::atomic<bool> stop_{false};
    std::atomic<long> samples_sent_{0};
    std::atomic<long> garbage_bursts_{0};
    mutable std::mutex terminal_mutex_;
    std::unique_ptr<PseudoTerminal> terminal_;
    DistTable expected_ = make_dist();
    std::mt19937 random_{20261215};
    const double garbage_every_;
    std::chrono::steady_clock::time_point next_garbage_{};
    long step_ = 0;
    std::jthread thread_;
};

// Bytes such as a board sends at the wrong baud rate, which can never read as a sample: no digit,
// letter, point or sign, so no number (nor inf or nan) can form in them, whatever bytes the
// decoder drops. Line feeds come now and then, and one piece runs past the 1024-byte cap. Ends
// with a line feed, so that the next sample starts a line of its own.
std::string garbage_burst(std::mt19937& random);

}  // namespace quorvel::bench
