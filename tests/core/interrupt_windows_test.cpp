// The Windows seams: the Interrupt's event wakes a dialog's event loop and is cleared there, its
// waits last as long as asked while no console event has come, its pauses go on answering the
// thread's window messages, and the console shows UTF-8.
//
// A console control event itself cannot be sent to this process alone (GenerateConsoleCtrlEvent
// reaches a whole process group), and Wine 8 did not deliver one to a child's own group: the
// handler is tried end to end, by Ctrl+C to the real program under Wine.

#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/console.h"
#include "core/interrupt.h"
#include "core/program_console.h"
#include "tests/core/test_application.h"

namespace quorvel::testing {
namespace {

HANDLE wake_event(const Interrupt& interrupt) {
    return reinterpret_cast<HANDLE>(interrupt.native_handle());
}

TEST(InterruptWindows, TheEventWakesADialogsLoopWhereTheWatchActsAndClearsIt) {
    const TestApplication<QCoreApplication> app;
    Interrupt interrupt;
    QEventLoop dialog_loop;
    int nested_calls = 0;
    interrupt.watch_event_loop([&] {
        ++nested_calls;
        dialog_loop.exit(0);
    });
    // As the handler signals it, from a thread of its own.
    QTimer::singleShot(std::chrono::milliseconds(50), &dialog_loop,
                       [&] { ::SetEvent(wake_event(interrupt)); });
    // Stands in for the user answering the dialog, should the watch never act.
    QTimer::singleShot(std::chrono::seconds(5), &dialog_loop, [&] { dialog_loop.exit(1); });
    EXPECT_EQ(dialog_loop.exec(), 0);
    EXPECT_EQ(nested_calls, 1);
    EXPECT_EQ(::WaitForSingleObject(wake_event(interrupt), 0), DWORD{WAIT_TIMEOUT})
        << "an event left set would wake every pump";
}

TEST(InterruptWindows, AWaitLastsItsLengthWhileNothingIsRequested) {
    Interrupt interrupt;
    const double start = monotonic_seconds();
    interrupt.wait(0.05);
    EXPECT_GE(monotonic_seconds() - start, 0.05);
    EXPECT_FALSE(interrupt.requested());
}

// Windows marks a window "Not Responding" when its thread leaves messages sent to it unanswered
// for 5 s, as SendMessageTimeout from another thread finds. A pause of the open sequence answers
// them at once, and still lasts as long as asked.
TEST(InterruptWindows, APauseAnswersTheThreadsWindowMessages) {
    const TestApplication<QCoreApplication> app;
    Interrupt interrupt;
    interrupt.watch_event_loop([] {});
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::atomic<double> longest{0};
    std::thread other([&] {
        while (!stop) {
            const double sent = monotonic_seconds();
            DWORD_PTR result = 0;
            if (::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result) != 0) {
                ++answered;
            }
            longest = std::max(longest.load(), monotonic_seconds() - sent);
            ::Sleep(10);
        }
        done = true;
    });

    const double start = monotonic_seconds();
    interrupt.wait_handling_events(0.5);
    EXPECT_GE(monotonic_seconds() - start, 0.5);
    stop = true;
    // Answers the message under way, if any, while the other thread comes to its end.
    while (!done) {
        QCoreApplication::processEvents();
    }
    other.join();
    ::DestroyWindow(window);
    EXPECT_LE(longest.load(), 0.1);
    EXPECT_GT(answered.load(), 10);
}

// Wine gives a program a console when it runs in a terminal, and none when its output goes to a
// pipe, as under CTest.
TEST(ProgramConsole, LeavesTheConsolesCodePageAsItFoundIt) {
    const UINT found = ::GetConsoleOutputCP();
    if (found == 0) {
        GTEST_SKIP() << "no console";
    }
    print_line(program_console(), "🟢 Connected on COM1");
    finish_console_lines();
    EXPECT_EQ(::GetConsoleOutputCP(), found);
}

}  // namespace
}  // namespace quorvel::testing
