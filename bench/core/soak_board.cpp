#include "bench/core/soak_board.h"

#include <pthread.h>
#include <time.h>

#include <cctype>

namespace quorvel::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t GARBAGE_BYTES = 4096;
constexpr std::size_t OVER_THE_CAP = 1500;

bool could_form_a_number(unsigned char byte) {
    return std::isalnum(byte) != 0 || byte == '.' || byte == '+' || byte == '-';
}

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

std::string garbage_burst(std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> line_feed_odds(0, 39);
    std::string bytes;
    const auto add_random = [&](std::size_t count, bool with_line_feeds) {
        while (count > 0) {
            const auto b = static_cast<unsigned char>(byte(random));
            if (could_form_a_number(b) || b == '\n') {
                continue;
            }
            bytes += with_line_feeds && line_feed_odds(random) == 0 ? '\n' : static_cast<char>(b);
            --count;
        }
    };
    add_random(GARBAGE_BYTES, true);
    bytes += '\n';
    add_random(OVER_THE_CAP, false);
    bytes += '\n';
    return bytes;
}

SoakBoard::SoakBoard(double garbage_every_seconds)
    : terminal_(std::make_unique<PseudoTerminal>()), garbage_every_(garbage_every_seconds) {
    thread_ = std::jthread([this] { run(); });
}

SoakBoard::~SoakBoard() {
    stop();
}

double SoakBoard::cpu_seconds() {
    clockid_t clock{};
    timespec used{};
    if (::pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
        ::clock_gettime(clock, &used) != 0) {
        return 0;
    }
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

std::string SoakBoard::device() const {
    const std::lock_guard lock(terminal_mutex_);
    return terminal_->slave_path();
}

void SoakBoard::run() {
    while (!stop_) {
        switch (state_.load()) {
            case State::sending:
                send_for_a_while();
                break;
            case State::hanging_up:
                hang_up_and_come_back();
                break;
            default:
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// Sends at LINES_PER_SECOND, each line at its own scheduled time, until asked to drain.
void SoakBoard::send_for_a_while() {
    const Clock::time_point start = Clock::now();
    // Garbage keeps its own schedule across connections: one burst per interval, whatever the
    // hang-ups in between (one that fell due while the board was away goes out on its return).
    if (next_garbage_ == Clock::time_point{}) {
        next_garbage_ = start + seconds(garbage_every_);
    }
    for (long i = 0; !drain_requested_ && !stop_; ++i) {
        std::this_thread::sleep_until(start + seconds(static_cast<double>(i) / LINES_PER_SECOND));
        if (Clock::now() >= next_garbage_) {
            send_garbage();
            next_garbage_ += seconds(garbage_every_);
        }
        send_sample();
    }
    drain_requested_ = false;
    state_ = State::drained;
}

// A sweep 0 -> 180 -> 0 whose distances change from one sweep to the next, so that a lost sample
// leaves a cell that differs; now and then a distance beyond the range, stored as 0.
void SoakBoard::send_sample() {
    const long at = step_ % 360;
    const long angle = at <= 180 ? at : 360 - at;
    const long sweep = step_ / 360;
    const long distance = (angle * 7 + sweep * 13) % 110;
    terminal_->write(std::to_string(angle) + "," + std::to_string(distance) + "\r\n");
    expected_[static_cast<std::size_t>(angle)] = distance > 100 ? 0 : distance;
    ++step_;
    ++samples_sent_;
}

void SoakBoard::send_garbage() {
    terminal_->write(garbage_burst(random_));
    ++garbage_bursts_;
}

void SoakBoard::hang_up_and_come_back() {
    // Half a line, then the line goes dead, as when the cable is pulled mid-sample. Cut where it
    // cannot be stored, so that the table the board keeps stays exact.
    terminal_->write("90,");
    terminal_->hang_up();
    std::this_thread::sleep_for(seconds(AWAY_SECONDS));
    auto fresh = std::make_unique<PseudoTerminal>();
    {
        const std::lock_guard lock(terminal_mutex_);
        terminal_ = std::move(fresh);
    }
    state_ = State::plugged_in;
}

}  // namespace quorvel::bench
