#include "core/interrupt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "core/interruptible_clock.h"
#include "core/program.h"
#include "tests/core/test_application.h"
#include "view/qt_dialogs.h"

namespace quorvel::testing {
namespace {

bool woken(const Interrupt& interrupt) {
    pollfd pipe{static_cast<int>(interrupt.native_handle()), POLLIN, 0};
    return ::poll(&pipe, 1, 0) == 1;
}

// Ctrl+C, a plain kill or `timeout`, and the terminal closing all ask for the same end.
TEST(Interrupt, EachEndingSignalSetsTheFlagAndWakesThePipe) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        Interrupt interrupt;
        EXPECT_FALSE(interrupt.requested());
        EXPECT_FALSE(woken(interrupt));

        std::raise(signal);

        EXPECT_TRUE(interrupt.requested());
        EXPECT_TRUE(woken(interrupt));
    }
}

// A program that Quorvel starts must not hold the wake-up open, and draining it must never wait:
// both are set on the pipe apart from its making, where pipe2() is missing (macOS).
TEST(Interrupt, TheWakeUpIsClosedOnExecAndNeverBlocks) {
    Interrupt interrupt;
    const int pipe = static_cast<int>(interrupt.native_handle());
    EXPECT_NE(::fcntl(pipe, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(pipe, F_GETFL) & O_NONBLOCK, 0);
    char byte = 0;
    errno = 0;
    EXPECT_EQ(::read(pipe, &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
}

// The handler can land between a failed call and the read of its errno. With the pipe full, its
// own write fails and sets errno, which it must put back.
TEST(Interrupt, TheHandlerLeavesErrnoAsItFoundIt) {
    Interrupt interrupt;
    const int pipe = static_cast<int>(interrupt.native_handle());
    int queued = 0;
    ASSERT_EQ(::ioctl(pipe, FIONREAD, &queued), 0);
    const int capacity = ::fcntl(pipe, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    for (int i = queued; i < capacity; ++i) {
        std::raise(SIGTERM);
    }
    errno = EDOM;
    std::raise(SIGTERM);
    EXPECT_EQ(errno, EDOM);
}

// A console that has gone (a closed pipe) makes a write fail rather than end the program, so
// that the exit line can be tried wherever the output went.
TEST(Interrupt, WritingToAClosedPipeFailsInsteadOfKilling) {
    Interrupt interrupt;
    std::array<int, 2> fds{};
    ASSERT_EQ(::pipe(fds.data()), 0);
    ::close(fds[0]);
    errno = 0;
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);
}

// In the main loop's own pump only the flag matters; in a dialog's loop the watch must act.
TEST(Interrupt, EventLoopWatchActsOnlyInsideANestedLoop) {
    const TestApplication<QCoreApplication> app;
    Interrupt interrupt;
    QEventLoop dialog_loop;
    int nested_calls = 0;
    interrupt.watch_event_loop([&] {
        ++nested_calls;
        dialog_loop.exit(0);
    });

    std::raise(SIGINT);
    QCoreApplication::processEvents();
    EXPECT_EQ(nested_calls, 0);
    EXPECT_FALSE(woken(interrupt)) << "a pipe left full would wake every pump";

    std::raise(SIGINT);
    // Stands in for the user answering the dialog, should the watch never act.
    QTimer::singleShot(std::chrono::seconds(5), &dialog_loop, [&] { dialog_loop.exit(1); });
    EXPECT_EQ(dialog_loop.exec(), 0);
    EXPECT_EQ(nested_calls, 1);
}

// The port prompt runs a loop of its own, out of the main loop's reach: Ctrl+C there ends the
// program at once with the exit line and status 0.
void press_ctrl_c_in_the_port_prompt() {
    Interrupt interrupt;
    const TestApplication<QApplication> app;
    interrupt.watch_event_loop([] { exit_now(std::cerr); });
    QTimer::singleShot(std::chrono::milliseconds(50), [] { std::raise(SIGINT); });
    // Stands in for the user cancelling, should Ctrl+C not end the program.
    QTimer::singleShot(std::chrono::seconds(5), [] { QApplication::activeModalWidget()->close(); });
    QtDialogs().ask_number("Select COM Port", "Enter number:");
    std::cerr << "the prompt returned\n";
    std::_Exit(1);
}

TEST(InterruptDeathTest, CtrlCInThePortPromptEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(press_ctrl_c_in_the_port_prompt(), ::testing::ExitedWithCode(0), "\n🛑 Exit\n$");
}

TEST(RunGuarded, AFailureThatEscapesStartUpIsOneLineAndStatusOne) {
    struct Case {
        const char* name;
        std::function<int()> program;
        int status;
        std::string printed;
    };
    const Case cases[] = {
        {"runs to its end", [] { return 0; }, 0, ""},
        {"a named failure",
         []() -> int { throw std::system_error(EMFILE, std::generic_category(), "pipe"); }, 1,
         "⚠ Start-up failed: pipe: Too many open files\n"},
        {"something that is no exception", []() -> int { throw 42; }, 1,
         "⚠ Start-up failed: unknown error\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream console;
        EXPECT_EQ(run_guarded(console, c.program), c.status) << c.name;
        EXPECT_EQ(console.str(), c.printed) << c.name;
    }
}

TEST(InterruptibleClock, CtrlCCutsAWaitShort) {
    Interrupt interrupt;
    int interrupts = 0;
    InterruptibleClock clock(interrupt, [&] { ++interrupts; });

    const double start = clock.now();
    clock.wait(0.02);
    EXPECT_GE(clock.now() - start, 0.02);
    EXPECT_EQ(interrupts, 0);

    std::thread user([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(::getpid(), SIGINT);
    });
    clock.wait(30.0);
    user.join();
    EXPECT_LT(clock.now() - start, 5.0);
    EXPECT_EQ(interrupts, 1);
}

// With the watch on, a pause goes on handling events (standing in for the window system's) and
// still lasts as long as asked, while a plain wait (the main loop's rest between frames) handles
// none, so that the bytes that come meanwhile do not wake it; Ctrl+C ends a pause at once, as the
// pause it is, not as a dialog.
TEST(InterruptibleClock, APauseHandlesEventsAWaitDoesNotAndCtrlCEndsEither) {
    const TestApplication<QCoreApplication> app;
    Interrupt interrupt;
    int in_dialog = 0;
    interrupt.watch_event_loop([&] { ++in_dialog; });
    int interrupts = 0;
    InterruptibleClock clock(interrupt, [&] { ++interrupts; });

    struct Case {
        const char* name;
        void (InterruptibleClock::*wait)(double);
        bool handles_events;
    };
    for (const Case& c : {Case{"pause", &InterruptibleClock::pause, true},
                          Case{"wait", &InterruptibleClock::wait, false}}) {
        SCOPED_TRACE(c.name);
        const double start = clock.now();
        std::optional<double> handled_after;
        QTimer::singleShot(std::chrono::milliseconds(10),
                           [&] { handled_after = clock.now() - start; });
        (clock.*c.wait)(0.2);
        EXPECT_GE(clock.now() - start, 0.2);
        EXPECT_EQ(handled_after.has_value(), c.handles_events);
        if (handled_after) {
            EXPECT_LT(*handled_after, 0.15);
        }
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(interrupts, 0);

    std::thread user([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(::getpid(), SIGINT);
    });
    const double interrupted_at = clock.now();
    clock.pause(30.0);
    user.join();
    EXPECT_LT(clock.now() - interrupted_at, 5.0);
    EXPECT_EQ(interrupts, 1);
    EXPECT_EQ(in_dialog, 0);
}

}  // namespace
}  // namespace quorvel::testing
