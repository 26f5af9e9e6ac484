// The real program against a board whose readings never end with a line feed (Serial.print where
// Serial.println was meant): a line is always being gathered, and the signals that end the program
// must still end it at once, as they do when the board is quiet.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/x_client.h"
#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel::testing {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const std::string RUNNING = "📡 Running… Ctrl+C to stop\n\n";
const std::string EXIT = "\n🛑 Exit\n";

// Long enough that a read waiting for the line to end would still be waiting.
constexpr auto UNENDED_FOR = std::chrono::milliseconds(1500);
constexpr auto READING_EVERY = std::chrono::milliseconds(30);

class UnendedBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs root (a private mount namespace) and an X display";
        }
    }

    // Starts build/quorvel on a fresh fake board, and the board sending "90,42" without a line
    // feed every 30 ms until the returned thread is stopped.
    std::jthread start_unended() {
        board.emplace();
        program.emplace(std::vector<std::string>{WITH_FAKE_PORT, board->slave_path(), PROGRAM},
                        modem_shim_environment(MODEM_SHIM));
        EXPECT_TRUE(program->wait_for(RUNNING, seconds(15))) << program->output();
        return std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                board->write("90,42");
                std::this_thread::sleep_for(READING_EVERY);
            }
        });
    }

    struct Ending {
        double exit_line;  // seconds from the signal to the exit line: when the program acted on it
        double process;    // to the end of the process, its teardown included
    };

    // Ends the program by `act`, which must end it with the exit line and status 0.
    Ending end_by(const std::function<void()>& act) {
        const std::size_t before = program->output().size();
        const Clock::time_point sent = Clock::now();
        act();
        EXPECT_TRUE(program->wait_for(EXIT, seconds(5), before)) << program->output();
        const Clock::time_point exit_line = Clock::now();
        const std::optional<int> status = program->wait_exit(seconds(5));
        const Clock::time_point ended = Clock::now();
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << (status ? "wait status " + std::to_string(*status) : "still running");
        EXPECT_TRUE(program->output().ends_with(EXIT)) << program->output();
        return {std::chrono::duration<double>(exit_line - sent).count(),
                std::chrono::duration<double>(ended - sent).count()};
    }

    std::optional<PseudoTerminal> board;
    std::optional<ChildProcess> program;
};

// The deadlines leave a loaded machine room: a loop that waited for the line to end would take
// seconds here, however fast the machine.
TEST_F(UnendedBoardTest, EachSignalEndsItAtOnceWhileALineIsGathering) {
    Ending slowest{0, 0};
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        std::jthread unended = start_unended();
        std::this_thread::sleep_for(UNENDED_FOR);
        const Ending ending = end_by([this, signal] { program->signal(signal); });
        EXPECT_LT(ending.exit_line, 1.0);
        EXPECT_LT(ending.process, 3.0);
        slowest.exit_line = std::max(slowest.exit_line, ending.exit_line);
        slowest.process = std::max(slowest.process, ending.process);
    }
    RecordProperty("slowest_exit_line_ms", std::to_string(slowest.exit_line * 1000));
    RecordProperty("slowest_process_end_ms", std::to_string(slowest.process * 1000));
}

// The user closing the window, and another X client destroying it.
TEST_F(UnendedBoardTest, ClosingOrDestroyingTheWindowEndsItAtOnceWhileALineIsGathering) {
    struct Case {
        const char* name;
        void (XClient::*act)(xcb_window_t);
    };
    Ending slowest{0, 0};
    for (const Case& c : {Case{"closed", &XClient::close}, Case{"destroyed", &XClient::destroy}}) {
        SCOPED_TRACE(c.name);
        std::jthread unended = start_unended();
        XClient x;
        ASSERT_TRUE(x.connected());
        const xcb_window_t window = x.wait_for_window(program->pid(), "Quorvel", seconds(10));
        ASSERT_NE(window, XCB_WINDOW_NONE) << "no window of the program is shown";
        std::this_thread::sleep_for(UNENDED_FOR);
        const Ending ending = end_by([&x, &c, window] { (x.*c.act)(window); });
        EXPECT_LT(ending.exit_line, 1.0);
        EXPECT_LT(ending.process, 3.0);
        slowest.exit_line = std::max(slowest.exit_line, ending.exit_line);
        slowest.process = std::max(slowest.process, ending.process);
    }
    RecordProperty("slowest_exit_line_ms", std::to_string(slowest.exit_line * 1000));
    RecordProperty("slowest_process_end_ms", std::to_string(slowest.process * 1000));
}

}  // namespace
}  // namespace quorvel::testing
