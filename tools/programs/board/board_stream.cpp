#include "tools/programs/board/board_stream.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace quorvel {

namespace {

constexpr double NOISE_SIGMA = 0.6;
constexpr double DROPOUT_CHANCE = 0.02;
// An ultrasonic sensor reads nothing closer than this.
constexpr int MIN_RANGE = 2;

constexpr double GARBAGE_CHANCE = 1.0 / 40;
constexpr double BURST_CHANCE = 1.0 / 600;
constexpr double BAD_LINE_CHANCE = 1.0 / 15;

bool chance(std::mt19937& random, double p) {
    return std::bernoulli_distribution(p)(random);
}

std::string sample_line(int angle, int distance) {
    return std::to_string(angle) + ',' + std::to_string(distance) + "\r\n";
}

}  // namespace

int sweep_angle(std::uint64_t step) {
    const auto phase = static_cast<int>(step % 360);
    return phase <= 180 ? phase : 360 - phase;
}

int sensor_reading(const Scene& scene, int angle, std::mt19937& random) {
    const std::optional<double> range = scene.range_at(angle);
    if (!range || chance(random, DROPOUT_CHANCE)) {
        return std::uniform_int_distribution(MIN_NO_ECHO, MAX_NO_ECHO)(random);
    }
    const double noisy = *range + std::normal_distribution(0.0, NOISE_SIGMA)(random);
    return std::max(MIN_RANGE, static_cast<int>(std::lround(noisy)));
}

BoardStream::BoardStream(Scene scene, std::uint32_t seed, Faults faults)
    : scene_(std::move(scene)), random_(seed), faults_(faults) {}

void BoardStream::restart() {
    chatter_sent_ = 0;
    step_ = 0;
}

Piece BoardStream::next() {
    if (chatter_sent_ < std::size(CHATTER)) {
        return {Piece::Kind::chatter, CHATTER[chatter_sent_++]};
    }
    if (faults_.garbage && chance(random_, GARBAGE_CHANCE)) {
        return garbage();
    }
    if (faults_.burst_bytes > 0 && chance(random_, BURST_CHANCE)) {
        return burst();
    }
    if (faults_.bad_lines && chance(random_, BAD_LINE_CHANCE)) {
        return bad_line();
    }
    return sample();
}

Piece BoardStream::sample() {
    const int angle = sweep_angle(step_++);
    const int distance = sensor_reading(scene_, angle, random_);
    std::string bytes = sample_line(angle, distance);
    if (faults_.no_line_feeds) {
        bytes.resize(bytes.size() - 2);
    }
    return {Piece::Kind::sample, std::move(bytes), angle, distance};
}

// At the wrong baud rate every byte value turns up, line feeds included.
Piece BoardStream::garbage() {
    const auto length = std::uniform_int_distribution<std::size_t>(4, 48)(random_);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(length, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(byte(random_)); });
    return {Piece::Kind::fault, std::move(bytes)};
}

// Looks like samples run together, so that only the missing line feed gives it away.
Piece BoardStream::burst() {
    static constexpr std::string_view ALPHABET = "0123456789,.- ";
    std::uniform_int_distribution<std::size_t> pick(0, ALPHABET.size() - 1);
    std::string bytes(faults_.burst_bytes, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return ALPHABET[pick(random_)]; });
    return {Piece::Kind::fault, std::move(bytes)};
}

Piece BoardStream::bad_line() {
    const int angle = sweep_angle(step_);
    const int distance = sensor_reading(scene_, angle, random_);
    if (chance(random_, 0.5)) {
        return {Piece::Kind::fault, sample_line(angle, distance).insert(0, "7,")};
    }
    static constexpr const char* NO_DIGITS[] = {"abc,def\r\n", "--,--\r\n", "x,\r\n", ",\r\n"};
    std::uniform_int_distribution<std::size_t> which(0, std::size(NO_DIGITS) - 1);
    return {Piece::Kind::fault, NO_DIGITS[which(random_)]};
}

}  // namespace quorvel
