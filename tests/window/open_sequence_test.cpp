// The real program on the desktop while the port button's open sequence fails attempt after
// attempt, five seconds of pauses: its window must go on answering the window system, repaint
// what another window uncovers, and hold the user's clicks until the sequence ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/window_ping.h"
#include "tests/support/x_client.h"
#include "tests/window/covering_window.h"
#include "tests/window/desktop.h"
#include "tests/window/fake_board_test.h"
#include "tests/window/program_window.h"
#include "tests/window/screen.h"
#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The longest that a window may leave the window system's messages unanswered before a user
// sees it stand still.
constexpr std::chrono::duration<double> MOST_UNANSWERED = milliseconds(100);

// How long `done` took to come true, polled every 10 ms; nothing when it did not within `within`.
std::optional<milliseconds> time_until(const std::function<bool()>& done, milliseconds within) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > within) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

// A window of the test's own over the middle of `area`, shown and taken away again.
bool cover_and_uncover(const ScreenArea& area) {
    const QRect middle(area.left + area.width / 4, area.top + area.height / 4, area.width / 2,
                       area.height / 2);
    return cover_for_a_moment(middle, area, milliseconds(2000));
}

using OpenSequence = FakeBoardTest;

// Without the modem shim the pseudo-terminal refuses the DTR pulse, so every attempt fails and
// the sequence is its five pauses of a second after the failures. The first sequence, at
// start-up, runs before the window exists; the second, from the port button, over it.
TEST_F(OpenSequence, TheWindowStaysAliveWhileEveryAttemptFails) {
    ChildProcess program(program_on_the_board(), {});
    ASSERT_NO_FATAL_FAILURE(destroy_the_failure_box(program));
    ASSERT_TRUE(program.wait_for(RUNNING, seconds(5))) << program.output();
    ProgramWindow window(x, program.pid());
    ASSERT_TRUE(window.found());

    std::size_t reopened = 0;
    ASSERT_NO_FATAL_FAILURE(choose_the_port_again(program, window, reopened));
    WindowPing ping(window.id(), milliseconds(10));
    ASSERT_TRUE(ping.connected());

    // The prompt has gone from over the radar, and the strip says what the program does.
    EXPECT_EQ(window.status_fault({ConnectionStatus::Kind::opening, PORT}), "");
    const ScreenArea area = window.area();
    const QImage before = settled(area, milliseconds(1000));
    ASSERT_TRUE(cover_and_uncover(area)) << "the test's window did not show";
    const std::optional<milliseconds> repainted =
        time_until([&] { return pixels_wrong(grab(area), before) == 0; }, milliseconds(500));
    EXPECT_TRUE(repainted.has_value()) << "what the other window uncovered stays unpainted";
    if (!repainted) {
        keep_for_inspection("open-sequence-uncovered", grab(area), before);
    }

    // Held, not run: run, it would open the prompt in the middle of the sequence.
    const QPoint button = window.button_centre();
    ASSERT_TRUE(x.press(window.id(), button.x(), button.y()));
    bool prompt_shown = false;
    const std::optional<milliseconds> failed = time_until(
        [&] {
            prompt_shown =
                prompt_shown || find_window(program.pid(), "Select COM Port", milliseconds(0)) != 0;
            return program.wait_for("(attempt 5)...\n⚠ Port open failed", milliseconds(20),
                                    reopened);
        },
        milliseconds(10000));
    ASSERT_TRUE(failed.has_value()) << program.output();
    const unsigned long box = find_window(program.pid(), "Connection Failed", milliseconds(5000));
    ping.stop();
    EXPECT_FALSE(prompt_shown) << "a click ran in the middle of the open sequence";
    EXPECT_NE(box, 0UL) << program.output();

    std::cout << "longest unanswered ping: " << ping.longest().count() * 1000 << " ms over "
              << ping.answered() << " pings\n";
    RecordProperty("longest_unanswered_ms", static_cast<int>(ping.longest().count() * 1000));
    EXPECT_LE(ping.longest(), MOST_UNANSWERED);
    // Five pauses of a second and more, pinged every 10 ms or so.
    EXPECT_GT(ping.answered(), 100);

    if (box != 0) {
        x.destroy(static_cast<xcb_window_t>(box));
    }
    end_with_ctrl_c(program);
}

// Qt holds a close request with the rest of the user's input: the sequence is not cut short,
// and once it has connected the program ends, as a close ends it outside the sequence.
TEST_F(OpenSequence, AWindowClosedDuringTheSequenceEndsTheProgramOnceItEnds) {
    ChildProcess program(program_on_the_board(), modem_shim_environment(MODEM_SHIM));
    ASSERT_TRUE(program.wait_for(RUNNING, seconds(20))) << program.output();
    ProgramWindow window(x, program.pid());
    ASSERT_TRUE(window.found());
    std::size_t reopened = 0;
    ASSERT_NO_FATAL_FAILURE(choose_the_port_again(program, window, reopened));

    x.close(window.id());
    const std::optional<int> status = program.wait_exit(seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running after the window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string ending = "🟢 Connected on " + PORT + "\n\n🛑 Exit\n";
    EXPECT_TRUE(program.output().substr(reopened).ends_with(ending)) << program.output();
}

}  // namespace
}  // namespace quorvel::testing
