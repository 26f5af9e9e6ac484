// The reference firmware on the simulated board, run as fast as the host allows.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "board_output.h"
#include "tools/programs/scene/scene.h"
#include "tools/rigs/firmware_sim/simulated_board.h"

namespace quorvel {
namespace {

constexpr const char* START_LINE = "Quorvel radar ready";

struct Board {
    std::string output;
    SimulatedBoard board{QUORVEL_FIRMWARE_ELF, demo_scene(),
                         [this](std::string_view packet) { output.append(packet); }};
};

// Whether `distance` is what the sensor reads at `angle`, or at a degree either side of it:
// an obstacle's edge may fall either way of a step. No echo must read as more than 100.
bool reads_scene(int angle, int distance) {
    const Scene scene = demo_scene();
    for (int bearing = angle - 1; bearing <= angle + 1; ++bearing) {
        const std::optional<double> range = scene.range_at(bearing);
        if (range ? std::abs(*range - distance) <= 1.0 : distance > 100) {
            return true;
        }
    }
    return false;
}

TEST(Firmware, SaysHelloThenSweepsUpAndBackInOneDegreeStepsReadingTheScene) {
    Board board;
    board.board.run_until(8.5);
    const std::vector<BoardLine> lines = board_lines(board.output);

    ASSERT_GT(lines.size(), 190U);
    EXPECT_EQ(lines[0].text, START_LINE);
    EXPECT_FALSE(lines[0].angle);
    std::vector<int> expected_angles;
    for (int angle = 0; angle <= 180; ++angle) {
        expected_angles.push_back(angle);
    }
    for (int angle = 179; expected_angles.size() < lines.size() - 1; --angle) {
        expected_angles.push_back(angle);
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].text);
        ASSERT_TRUE(lines[i].angle && lines[i].distance);
        EXPECT_EQ(*lines[i].angle, expected_angles[i - 1]);
        EXPECT_TRUE(reads_scene(*lines[i].angle, *lines[i].distance));
    }
}

TEST(Firmware, StartsOverAfterAResetWithTheServoBackAtZero) {
    Board board;
    // Reset while the sensor faces the box, which is nearer than the wall behind it at 0.
    board.board.run_until(1.6);
    ASSERT_NEAR(board.board.servo_angle(), 30.0, 4.0);
    board.output.clear();
    board.board.reset();
    board.board.run_until(2.4);

    const std::vector<BoardLine> lines = board_lines(board.output);
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[0].text, START_LINE);
    EXPECT_EQ(lines[1].angle, 0);
    EXPECT_EQ(lines[1].distance, 85) << "the wall on the right, read with the servo at 0";
    EXPECT_EQ(lines[2].angle, 1);
}

}  // namespace
}  // namespace quorvel
