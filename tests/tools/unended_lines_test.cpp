// A board whose sketch calls Serial.print where Serial.println was meant: its readings run together
// and never end. The program's own loop, window and serial code, in one process, must keep the
// window live and its button working while such a line gathers, say once what probably went
// wrong, and read a real line normally once the board sends one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

#include "base/clock.h"
#include "core/radar.h"
#include "tests/support/fakes/fake_clock.h"
#include "tests/support/fakes/fake_dialogs.h"
#include "tests/support/fakes/watched_view.h"
#include "tools/programs/pty/pseudo_terminal.h"
#include "tools/rigs/board_port/board_port_backend.h"
#include "tools/rigs/helpers/shim_preload.h"
#include "view/radar_view.h"
#include "view/radar_window.h"

namespace quorvel {
namespace {

using testing::FakeDialogs;
using testing::InstantWaitClock;
using testing::WatchedView;

constexpr double UNENDED_SECONDS = 7.0;  // long enough for one line to pass 1024 bytes
constexpr auto READING_EVERY = std::chrono::milliseconds(30);
constexpr double REPAINT_EVERY = 0.05;

// Counts the paints that the window receives.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }

    long paints = 0;
};

TEST(UnendedLines, TheWindowStaysLiveAndALaterRealLineReadsNormally) {
    int argc = 1;
    char name[] = "unended_lines_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    InstantWaitClock clock;
    PseudoTerminal board;
    BoardPortBackend backend(board.slave_path());
    // The user presses the port button and cancels the prompt.
    FakeDialogs dialogs;
    std::ostringstream console;
    WatchedView* watch = nullptr;
    Radar radar(backend, dialogs, clock, watched_view_factory(watch), console);
    ASSERT_NE(radar.link().arduino(), nullptr) << console.str();
    RadarView* view = &watch->view();

    // As a compositor's exposes would: every repaint asked for must be done while the line grows.
    PaintCounter counter;
    view->window().installEventFilter(&counter);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &view->window(),
                     [view] { view->window().update(); });
    repaint.start(std::chrono::milliseconds(static_cast<int>(REPAINT_EVERY * 1000)));

    std::atomic<bool> unended_done{false};
    std::jthread unended([&] {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(UNENDED_SECONDS);
        // On a loaded machine the sleeps overrun, so the time alone may not carry the line past
        // its cap: keep on until it has been passed too.
        const std::string reading = "90,42";
        std::size_t written = 0;
        while (std::chrono::steady_clock::now() < end || written <= 1100) {
            board.write(reading);
            written += reading.size();
            std::this_thread::sleep_for(READING_EVERY);
        }
        unended_done = true;
    });

    const double start = monotonic_seconds();
    bool clicked = false;
    std::optional<double> real_line_sent;
    long paints_while_unended = -1;
    std::optional<double> unended_seen;
    radar.run([&] {
        const double now = monotonic_seconds();
        if (!clicked && now - start > UNENDED_SECONDS / 2) {
            QPushButton& button = view->window().btn_select();
            const auto click = [&button] { button.click(); };
            QMetaObject::invokeMethod(&button, click, Qt::QueuedConnection);
            clicked = true;
        }
        if (unended_done && paints_while_unended < 0) {
            paints_while_unended = counter.paints;
            unended_seen = now;
        }
        // The sketch mended: a real line, once the gap has ended what was left of the last one.
        if (unended_seen && !real_line_sent && now - *unended_seen > 1.5) {
            board.write("45,7\n");
            real_line_sent = now;
        }
        return radar.loop().dist()[45] == 7 || (unended_seen && now - *unended_seen > 10);
    });
    const std::string lines = console.str();

    EXPECT_EQ(radar.loop().dist()[45], 7) << "the real line was not read";
    EXPECT_EQ(dialogs.prompts, 1) << "the button did nothing";
    const std::string hinted =
        "⚠ Runtime error: line longer than 1024 bytes was dropped (the board seems to end no "
        "reading with a line feed: use Serial.println)\n";
    const std::string running = "📡 Running… Ctrl+C to stop\n\n";
    const std::size_t running_end = lines.find(running) + running.size();
    EXPECT_EQ(lines.substr(running_end, hinted.size()), hinted) << lines;
    EXPECT_LT(watch->longest_gap(), 0.5) << "seconds without a pump";
    EXPECT_GT(paints_while_unended, UNENDED_SECONDS / REPAINT_EVERY / 2);
    RecordProperty("longest_gap_ms", std::to_string(watch->longest_gap() * 1000));
    RecordProperty("paints", std::to_string(paints_while_unended));
    if (HasFailure()) {
        std::cout << lines;
    }
}

// The user closes the window while a line is still arriving: the loop ends at once, not when the
// line does.
TEST(UnendedLines, ClosingTheWindowEndsTheLoopAtOnce) {
    int argc = 1;
    char name[] = "unended_lines_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    InstantWaitClock clock;
    PseudoTerminal board;
    BoardPortBackend backend(board.slave_path());
    FakeDialogs dialogs;
    std::ostringstream console;
    WatchedView* watch = nullptr;
    Radar radar(backend, dialogs, clock, watched_view_factory(watch), console);
    RadarView* view = &watch->view();
    ASSERT_NE(radar.link().arduino(), nullptr) << console.str();
    std::jthread unended([&board](std::stop_token stop) {
        while (!stop.stop_requested()) {
            board.write("90,42");
            std::this_thread::sleep_for(READING_EVERY);
        }
    });

    std::optional<double> closed_at;
    QTimer::singleShot(std::chrono::milliseconds(1500), &view->window(), [&] {
        closed_at = monotonic_seconds();
        view->window().close();
    });
    const int status = radar.run([] { return false; });
    const double taken = monotonic_seconds() - closed_at.value_or(0);

    EXPECT_EQ(status, 0);
    ASSERT_TRUE(closed_at.has_value());
    EXPECT_LT(taken, 0.2) << "seconds from the close to the loop's end";
    EXPECT_TRUE(console.str().ends_with("\n🛑 Exit\n")) << console.str();
    RecordProperty("close_to_end_ms", std::to_string(taken * 1000));
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    quorvel::preload_modem_shim(argv, quorvel::find_modem_shim(), "/dev/null");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
