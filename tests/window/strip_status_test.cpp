// The strip's status as the real program shows it against the fake board, for each state of the
// connection: what a person who never looks at the console goes by.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/x_client.h"
#include "tests/window/desktop.h"
#include "tests/window/fake_board_test.h"
#include "tests/window/program_window.h"
#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel::testing {
namespace {

using Kind = ConnectionStatus::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string RUNNING = "📡 Running… Ctrl+C to stop\n";
const std::string PORT = "/dev/ttyS0";

// The status's fault once it has had `within` to show, or none as soon as it shows.
std::string status_fault_within(const ProgramWindow& window, const ConnectionStatus& status,
                                milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    std::string fault = window.status_fault(status);
    while (!fault.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(milliseconds(100));
        fault = window.status_fault(status);
    }
    return fault;
}

class StripStatus : public FakeBoardTest {
protected:
    void end(ChildProcess& program) {
        program.signal(SIGINT);
        EXPECT_TRUE(program.wait_exit(seconds(10)).has_value()) << "still running after Ctrl+C";
    }
};

// Connected at start-up; "Opening" while the button's open sequence holds the program, then
// connected again; unplugged when the board goes.
TEST_F(StripStatus, ConnectedOpeningAndUnplugged) {
    ChildProcess program({WITH_FAKE_PORT, board.slave_path(), PROGRAM},
                         modem_shim_environment(MODEM_SHIM));
    ASSERT_TRUE(program.wait_for(RUNNING, seconds(20))) << program.output();
    ProgramWindow window(x, program.pid());
    ASSERT_TRUE(window.found());
    EXPECT_EQ(status_fault_within(window, {Kind::connected, PORT}, milliseconds(3000)), "");

    const QPoint button = window.button_centre();
    ASSERT_TRUE(x.press(window.id(), button.x(), button.y()));
    ASSERT_NE(find_window(program.pid(), "Select COM Port", milliseconds(5000)), 0UL);
    ASSERT_TRUE(x.type("0\n"));
    const std::size_t reopened = program.output().size();
    ASSERT_TRUE(program.wait_for("🔁 Opening " + PORT, seconds(5), reopened)) << program.output();
    // The open sequence's 3.5 s of waits leave time to look, while nothing else can paint.
    EXPECT_EQ(status_fault_within(window, {Kind::opening, PORT}, milliseconds(2000)), "");
    ASSERT_TRUE(program.wait_for("🟢 Connected on " + PORT, seconds(10), reopened));
    EXPECT_EQ(status_fault_within(window, {Kind::connected, PORT}, milliseconds(3000)), "");

    board.hang_up();
    EXPECT_EQ(status_fault_within(window, {Kind::unplugged, PORT}, milliseconds(5000)), "");
    end(program);
}

// Without the modem shim the pseudo-terminal refuses the DTR pulse: every attempt fails, and the
// "Connection Failed" box comes before the window.
TEST_F(StripStatus, FailedAfterEveryAttempt) {
    ChildProcess program({WITH_FAKE_PORT, board.slave_path(), PROGRAM}, {});
    const unsigned long box = find_window(program.pid(), "Connection Failed", milliseconds(20000));
    ASSERT_NE(box, 0UL) << program.output();
    x.destroy(static_cast<xcb_window_t>(box));
    ASSERT_TRUE(program.wait_for(RUNNING, seconds(5))) << program.output();
    ProgramWindow window(x, program.pid());
    ASSERT_TRUE(window.found());
    EXPECT_EQ(status_fault_within(window, {Kind::failed, PORT}, milliseconds(3000)), "");
    end(program);
}

// The private namespace hides every serial port, the machine's own /dev/ttyS0 beneath a null
// device.
TEST_F(StripStatus, NoBoardWithoutAPort) {
    ChildProcess program({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                          "mount --bind /dev/null /dev/ttyS0 && "
                          "mount -t tmpfs tmpfs /sys/class/tty && exec \"$0\"",
                          PROGRAM},
                         {});
    ASSERT_TRUE(program.wait_for(RUNNING, seconds(15))) << program.output();
    ProgramWindow window(x, program.pid());
    ASSERT_TRUE(window.found());
    EXPECT_EQ(status_fault_within(window, {Kind::no_board, ""}, milliseconds(3000)), "");
    end(program);
}

}  // namespace
}  // namespace quorvel::testing
