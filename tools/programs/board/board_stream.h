#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "tools/programs/scene/scene.h"

namespace quorvel {

// How a port on which a simulated board sends is described in the port listing.
inline constexpr const char* BOARD_DESCRIPTION = "Quorvel simulated board";

// The ways a simulated board can misbehave; each is off unless asked for.
struct Faults {
    bool garbage = false;         // now and then, random bytes as from a wrong baud rate
    std::size_t burst_bytes = 0;  // now and then, this many bytes without a line feed
    bool bad_lines = false;       // now and then, a line with three fields or no digits
    // Every reading without its line end, as from a sketch that calls Serial.print where
    // Serial.println was meant. The readings stay samples by their bytes and pace.
    bool no_line_feeds = false;
};

// One piece of what the board sends, tagged so that a test knows which bytes are real samples.
struct Piece {
    enum class Kind { chatter, sample, fault };
    Kind kind;
    std::string bytes;
    int angle = 0;     // for samples only
    int distance = 0;  // for samples only
};

// The degree of step `step` of a sweep that goes 0, 1, ..., 180, 179, ..., 1, 0, 1, ...
int sweep_angle(std::uint64_t step);

// What the sensor reads at `angle`: the scene's nearest obstacle with noise, now and then (and
// wherever the scene has no obstacle) a no-echo value above 100.
int sensor_reading(const Scene& scene, int angle, std::mt19937& random);

inline constexpr int MIN_NO_ECHO = 120;
inline constexpr int MAX_NO_ECHO = 400;

// The byte stream of a board: start-up chatter, then an endless sweep of "angle,distance\r\n"
// lines, with the asked-for faults mixed in. The same seed gives the same bytes.
class BoardStream {
public:
    BoardStream(Scene scene, std::uint32_t seed, Faults faults = {});

    Piece next();
    // Starts over as a board does after a reset: chatter again, then the sweep from 0.
    void restart();

    static constexpr const char* CHATTER[] = {"Quorvel simulated board\r\n", "Sweep ready\r\n"};

private:
    Piece next_fault();
    Piece garbage();
    Piece burst();
    Piece bad_line();
    Piece sample();

    Scene scene_;
    std::mt19937 random_;
    Faults faults_;
    std::size_t chatter_sent_ = 0;
    std::uint64_t step_ = 0;
};

}  // namespace quorvel
