// The real program ended from outside: by a signal, by its terminal closing, by another X client
// destroying its window; and a start-up that fails before anything else. Each must end it cleanly,
// with the exit line (where there is still a console to read it) and status 0, or, for the failed
// start-up, one line that names the failure and status 1.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tools/pty/pseudo_terminal.h"

namespace quorvel::testing {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const std::string RUNNING = "📡 Running… Ctrl+C to stop\n\n";
const std::string EXIT = "\n🛑 Exit\n";

bool ended_with_status(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

std::string describe(const std::optional<int>& status) {
    if (!status) {
        return "still running";
    }
    if (WIFSIGNALED(*status)) {
        return std::string("killed by ") + ::strsignal(WTERMSIG(*status));
    }
    return "exit status " + std::to_string(WEXITSTATUS(*status));
}

class OutsideEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs root (a private mount namespace) and an X display";
        }
    }

    // build/quorvel on the fake board, `wrapper` (if any) run between the namespace and it.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& wrapper = {}) {
        std::vector<std::string> argv{WITH_FAKE_PORT, board.slave_path()};
        argv.insert(argv.end(), wrapper.begin(), wrapper.end());
        argv.push_back(PROGRAM);
        return std::make_unique<ChildProcess>(argv, modem_shim_environment(MODEM_SHIM));
    }

    PseudoTerminal board;
};

TEST_F(OutsideEventsTest, TerminateAndHangUpSignalsEndItAsCtrlCDoes) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        const std::unique_ptr<ChildProcess> program = start();
        ASSERT_TRUE(program->wait_for(RUNNING, seconds(15))) << program->output();
        program->signal(signal);
        const std::optional<int> status = program->wait_exit(seconds(10));
        EXPECT_TRUE(ended_with_status(status, 0)) << describe(status);
        EXPECT_TRUE(program->output().ends_with(RUNNING + EXIT)) << program->output();
    }
}

// Whoever read the console has gone: the program's next line, a report, goes nowhere, and the
// signal still ends it with status 0 rather than SIGPIPE killing it.
TEST_F(OutsideEventsTest, AConsoleThatHasGoneNeitherKillsNorHoldsIt) {
    const std::unique_ptr<ChildProcess> program = start();
    ASSERT_TRUE(program->wait_for(RUNNING, seconds(15))) << program->output();
    program->close_output();
    board.write("10,20,30\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program->signal(SIGTERM);
    const std::optional<int> status = program->wait_exit(seconds(10));
    EXPECT_TRUE(ended_with_status(status, 0)) << describe(status);
}

// The program run from a terminal that is then closed: the kernel hangs up its session, and its
// writes to the terminal fail from then on.
TEST_F(OutsideEventsTest, ClosingItsTerminalEndsIt) {
    std::vector<std::string> env;
    for (const auto& [name, value] : modem_shim_environment(MODEM_SHIM)) {
        env.push_back(name + "=" + value);
    }
    const std::string slave = board.slave_path();
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (std::string& entry : env) {
            ::putenv(entry.data());
        }
        ::execl(WITH_FAKE_PORT, WITH_FAKE_PORT, slave.c_str(), PROGRAM, nullptr);
        ::_exit(127);
    }
    std::string output;
    const auto deadline = Clock::now() + seconds(15);
    while (output.find("Running") == std::string::npos && Clock::now() < deadline) {
        pollfd readable{terminal, POLLIN, 0};
        if (::poll(&readable, 1, 100) == 1) {
            char buffer[4096];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ASSERT_NE(output.find("Running"), std::string::npos) << output;

    ::close(terminal);
    std::optional<int> status;
    for (const auto end = Clock::now() + seconds(10); !status && Clock::now() < end;) {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) {
            status = raw;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(ended_with_status(status, 0)) << describe(status);
}

// The X window that belongs to process `pid` and is on the screen, or XCB_WINDOW_NONE.
xcb_window_t shown_window_of(xcb_connection_t* x, pid_t pid) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const char name[] = "_NET_WM_PID";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> pid_atom(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, sizeof name - 1, name), nullptr),
        &std::free);
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x, xcb_query_tree(x, screen->root), nullptr), &std::free);
    if (!pid_atom || !tree) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> owner(
            xcb_get_property_reply(
                x, xcb_get_property(x, 0, children[i], pid_atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr),
            &std::free);
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr),
            &std::free);
        if (owner && xcb_get_property_value_length(owner.get()) == 4 && attributes &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.get())) ==
                static_cast<std::uint32_t>(pid)) {
            return children[i];
        }
    }
    return XCB_WINDOW_NONE;
}

// What `xdotool windowclose` does: another client destroys the window.
TEST_F(OutsideEventsTest, ItsWindowDestroyedByAnotherClientEndsIt) {
    const std::unique_ptr<ChildProcess> program = start();
    ASSERT_TRUE(program->wait_for(RUNNING, seconds(15))) << program->output();
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(nullptr, nullptr),
                                                                   &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(x.get()), 0);
    xcb_window_t window = XCB_WINDOW_NONE;
    for (const auto end = Clock::now() + seconds(10);
         window == XCB_WINDOW_NONE && Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        window = shown_window_of(x.get(), program->pid());
    }
    ASSERT_NE(window, XCB_WINDOW_NONE) << "no window of the program is shown";

    xcb_destroy_window(x.get(), window);
    xcb_flush(x.get());
    const std::optional<int> status = program->wait_exit(seconds(10));
    EXPECT_TRUE(ended_with_status(status, 0)) << describe(status);
    EXPECT_TRUE(program->output().ends_with(RUNNING + EXIT)) << program->output();
}

// Runs its arguments with standard input, output and error open and room for one more file
// descriptor: whatever else the test runner happens to pass on is closed first.
const char* const ONE_SPARE_DESCRIPTOR =
    "for fd in /proc/self/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done;"
    " ulimit -n 4 && exec \"$@\"";

// With room for one more file descriptor only, the pipe that the signal handler writes to cannot
// be made: the very first step of start-up fails.
TEST_F(OutsideEventsTest, AStartUpFailureIsOneLineAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs file descriptors of its own to check memory";
#endif
    const std::unique_ptr<ChildProcess> program =
        start({"bash", "-c", ONE_SPARE_DESCRIPTOR, "one-spare-descriptor"});
    const std::optional<int> status = program->wait_exit(seconds(15));
    EXPECT_TRUE(ended_with_status(status, 1)) << describe(status);
    EXPECT_EQ(program->output(), "⚠ Start-up failed: pipe for Ctrl+C: Too many open files\n");
}

}  // namespace
}  // namespace quorvel::testing
