#include "core/interrupt.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <thread>

#include "core/interruptible_clock.h"
#include "core/program.h"
#include "serial_link/qt_dialogs.h"

namespace quorvel::testing {
namespace {

bool readable(int fd) {
    pollfd pipe{fd, POLLIN, 0};
    return ::poll(&pipe, 1, 0) == 1;
}

TEST(Interrupt, CtrlCSetsTheFlagAndWakesThePipe) {
    Interrupt interrupt;
    EXPECT_FALSE(interrupt.requested());
    EXPECT_FALSE(readable(interrupt.fd()));

    std::raise(SIGINT);

    EXPECT_TRUE(interrupt.requested());
    EXPECT_TRUE(readable(interrupt.fd()));
}

// In the main loop's own pump only the flag matters; in a dialog's loop the watch must act.
TEST(Interrupt, EventLoopWatchActsOnlyInsideANestedLoop) {
    int argc = 1;
    char name[] = "interrupt_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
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
    EXPECT_FALSE(readable(interrupt.fd())) << "a pipe left full would wake every pump";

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
    int argc = 1;
    char name[] = "interrupt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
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

}  // namespace
}  // namespace quorvel::testing
