// The demo as a user starts it, with an option for its board: it connects to the simulated board
// by itself, draws the board's room, reports the board's bad lines and ends on Ctrl+C. Needs
// nothing but the demo and an X server; runs in real time.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/room_picture.h"

namespace quorvel::testing {
namespace {

using std::chrono::seconds;

const std::string CONNECTED = "🔁 Opening DEMO (attempt 1)...\n🟢 Connected on DEMO\n";
const std::string RUNNING = "\n📡 Running… Ctrl+C to stop\n\n";
const std::string BAD_LINE = "⚠ Runtime error: ";
const std::string EXIT = "\n🛑 Exit\n";

TEST(DemoEndToEnd, ConnectsShowsTheRoomPassesTheBoardsOptionsOnAndEndsOnCtrlC) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs an X display";
    }
    const ScreenGrabber grabber;
    // Bad lines are reported and store nothing, so the room still shows as it is.
    ChildProcess demo({QUORVEL_DEMO, "--bad-lines"}, {});
    ASSERT_TRUE(demo.wait_for(CONNECTED + RUNNING, seconds(30))) << demo.output();
    ASSERT_TRUE(demo.wait_for(BAD_LINE, seconds(20))) << "the board's option did not reach it";

    const QImage screen = screenshot_of_the_room(grabber, seconds(60));
    screen.save(QStringLiteral(QUORVEL_DEMO_SCREENSHOT));
    for (const std::string& fault : room_picture_faults(screen)) {
        ADD_FAILURE() << fault;
    }

    demo.signal(SIGINT);
    const std::optional<int> status = demo.wait_exit(seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running after Ctrl+C";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string& out = demo.output();
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), EXIT.size())), EXIT) << out;
}

// The help needs no display; a wrong option is a usage error, before any window.
TEST(DemoEndToEnd, ShowsItsHelpAndRefusesAnUnknownOption) {
    struct Case {
        const char* argument;
        int status;
        const char* printed;
    };
    for (const Case& c : {Case{"--help", 0, "--bad-lines"}, Case{"--baud=300", 2, ""}}) {
        ChildProcess demo({QUORVEL_DEMO, c.argument, "-platform", "offscreen"}, {});
        const std::optional<int> status = demo.wait_exit(seconds(20));
        ASSERT_TRUE(status.has_value()) << c.argument;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << c.argument;
        EXPECT_NE(demo.output().find(c.printed), std::string::npos) << demo.output();
        EXPECT_EQ(demo.output().find("Connected"), std::string::npos) << demo.output();
    }
}

}  // namespace
}  // namespace quorvel::testing
