// The Windows program under Wine while its open sequence fails attempt after attempt: its window
// must go on handling the window system's messages throughout the five pauses, as Windows
// requires of a window that is not to be marked "Not Responding". Wine answers a window
// manager's ping only from the window's own thread while that thread handles its messages, so
// the ping's answers time the gaps between them. Run as wine_end_to_end_test.cpp's cases are.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/window_ping.h"
#include "tests/support/x_client.h"
#include "tools/pty/pseudo_terminal.h"

namespace quorvel::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A new Wine server starts Wine's own services first, which takes a minute on a busy machine.
constexpr seconds WINE_START{180};
constexpr std::chrono::duration<double> MOST_UNANSWERED = milliseconds(100);

// Under Wine the lines end with CR LF.
const std::string FIFTH_FAILURE = "(attempt 5)...\r\n⚠ Port open failed";

// With no modem shim the pseudo-terminal refuses the DTR pulse, so every attempt fails; the first
// sequence runs at start-up before the window exists, the second from the port button over it.
TEST(WineOpenSequence, TheWindowAnswersThroughAFailingOpen) {
    ASSERT_EQ(::geteuid(), 0u) << "needs root (private mount namespaces)";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    const char* program_exe = std::getenv("QUORVEL_WINDOWS_PROGRAM");
    ASSERT_NE(program_exe, nullptr) << "QUORVEL_WINDOWS_PROGRAM names no quorvel.exe";
    PseudoTerminal com1;
    ChildProcess program({QUORVEL_WINE_RUN, "--com1", com1.slave_path(), program_exe}, {});
    ASSERT_TRUE(program.wait_for(FIFTH_FAILURE, WINE_START)) << program.output();
    XClient x;
    ASSERT_TRUE(x.connected());
    ASSERT_NE(x.wait_for_window(std::nullopt, "Connection Failed", seconds(30)), XCB_WINDOW_NONE)
        << program.output();
    // The box's OK button has the focus.
    ASSERT_TRUE(x.type("\n"));
    ASSERT_TRUE(program.wait_for("📡 Running… Ctrl+C to stop", seconds(30))) << program.output();
    const xcb_window_t window = x.wait_for_window(std::nullopt, "Quorvel", seconds(30));
    ASSERT_NE(window, XCB_WINDOW_NONE) << "no window of the program is shown";

    // The port button, in the strip along the window's foot, 6 pixels in from its left end.
    ASSERT_TRUE(x.press(window, 20, x.size_of(window).second - 16));
    ASSERT_NE(x.wait_for_window(std::nullopt, "Select COM Port", seconds(30)), XCB_WINDOW_NONE)
        << "the button opened no prompt: " << program.output();
    const std::size_t chosen = program.output().size();
    ASSERT_TRUE(x.type("0\n"));
    ASSERT_TRUE(program.wait_for("🔁 Opening COM1 (attempt 1)", seconds(30), chosen))
        << program.output();
    WindowPing ping(window, milliseconds(10));
    ASSERT_TRUE(ping.connected());
    ASSERT_TRUE(program.wait_for(FIFTH_FAILURE, seconds(30), chosen)) << program.output();
    // The fifth failure's pause, until the box comes.
    const bool box = x.wait_for_window(std::nullopt, "Connection Failed", seconds(30)) != 0;
    ping.stop();
    EXPECT_TRUE(box) << program.output();

    std::cout << "longest unanswered ping under Wine: " << ping.longest().count() * 1000
              << " ms over " << ping.answered() << " pings\n";
    RecordProperty("longest_unanswered_ms", static_cast<int>(ping.longest().count() * 1000));
    EXPECT_LE(ping.longest(), MOST_UNANSWERED);
    EXPECT_GT(ping.answered(), 100);

    program.signal(SIGINT);
    EXPECT_TRUE(program.wait_exit(seconds(30)).has_value()) << "still running after Ctrl+C";
}

}  // namespace
}  // namespace quorvel::testing
