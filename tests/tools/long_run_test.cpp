// The program's loop, window and serial code fed by simulated boards for about a minute through
// a sequence of faults: random bytes, bad lines, a 1 MB burst without a line feed, and boards that
// hang up mid-stream and come back on a new pseudo-terminal, to which the user reconnects with the
// port button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "core/radar.h"
#include "tests/support/fakes/fake_clock.h"
#include "tests/support/fakes/fake_dialogs.h"
#include "tests/support/fakes/watched_view.h"
#include "tests/tools/board_thread.h"
#include "tools/programs/pty/pseudo_terminal.h"
#include "tools/rigs/board_port/board_port_backend.h"
#include "tools/rigs/helpers/shim_preload.h"
#include "view/radar_view.h"
#include "view/radar_window.h"

namespace quorvel {
namespace {

using testing::BoardThread;
using testing::FakeDialogs;
using testing::InstantWaitClock;
using testing::WatchedView;

constexpr double FAULT_SECONDS = 15.0;
constexpr double CLEAN_SECONDS = 2.0;
constexpr double ABSENT_SECONDS = 2.0;
constexpr int HANG_UPS = 2;
constexpr std::size_t BURST_BYTES = 1 << 20;
constexpr double DRAIN_DEADLINE = 20.0;

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Each board waits for `go`, set once the program is connected to it.
void wait_for(const std::atomic<bool>& go) {
    while (!go) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A board that sends its sweep with faults mixed in, then clean lines, then hangs up mid-line.
BoardThread::Script faulty_then_hang_up(std::uint32_t seed, bool with_burst,
                                        const std::atomic<bool>& go) {
    return [=, &go](PseudoTerminal& pty, const BoardThread::Send& send) {
        wait_for(go);
        BoardStream faulty(demo_scene(), seed, {.garbage = true, .bad_lines = true});
        const double start = monotonic_seconds();
        bool burst_sent = !with_burst;
        while (monotonic_seconds() - start < FAULT_SECONDS) {
            if (!burst_sent && monotonic_seconds() - start > FAULT_SECONDS / 2) {
                BoardStream bursty(demo_scene(), seed, {.burst_bytes = BURST_BYTES});
                Piece piece{Piece::Kind::chatter, {}};
                while (piece.kind != Piece::Kind::fault) {
                    piece = bursty.next();
                }
                pty.write(piece.bytes);
                burst_sent = true;
            }
            send(faulty.next());
        }
        BoardStream clean(demo_scene(), seed);
        const double clean_start = monotonic_seconds();
        while (monotonic_seconds() - clean_start < CLEAN_SECONDS) {
            send(clean.next());
        }
        const std::string last = clean.next().bytes;
        pty.write(last.substr(0, last.size() / 2));
        pty.hang_up();
    };
}

// A clean board that covers every degree twice and notes the last distance sent for each.
BoardThread::Script clean_sweeps(DistTable& expected, const std::atomic<bool>& go) {
    return [&expected, &go](PseudoTerminal&, const BoardThread::Send& send) {
        wait_for(go);
        BoardStream clean(demo_scene(), 99);
        for (int i = 0; i < 2 + 720; ++i) {
            const Piece piece = clean.next();
            if (piece.kind == Piece::Kind::sample) {
                expected[static_cast<std::size_t>(piece.angle)] =
                    piece.distance > 100 ? 0 : piece.distance;
            }
            send(piece);
        }
    };
}

// The console lines about connections, in order: connects, and failures that name a device. Fault
// lines from the intake name none.
std::vector<std::string> connection_lines(const std::string& console) {
    std::istringstream lines(console);
    std::vector<std::string> kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("🟢 Connected on ") || line.starts_with("⚠ Runtime error: /dev/")) {
            kept.push_back(line);
        }
    }
    return kept;
}

TEST(LongRun, StaysCorrectAndLightThroughFaultsHangUpsAndReconnects) {
    int argc = 1;
    char name[] = "long_run_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::ostringstream console;
    InstantWaitClock clock;
    // The user picks the first port listed.
    FakeDialogs dialogs;
    dialogs.answer = 0;
    DistTable expected{};

    std::atomic<bool> go{true};
    auto board = std::make_unique<BoardThread>(faulty_then_hang_up(1, false, go));
    std::vector<std::string> hung_up;
    BoardPortBackend backend(board->device());
    WatchedView* watch = nullptr;
    Radar radar(backend, dialogs, clock, watched_view_factory(watch), console);

    // The loop sleeps while no port is open; a ticking timer wakes it, as window events would.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [] {});
    tick.start(20);

    const double start = monotonic_seconds();
    long early_rss = -1;
    double absent_since = 0;
    int prompts_before = -1;
    bool final_board = false;
    double drain_start = 0;
    const auto scenario = [&] {
        const double now = monotonic_seconds();
        if (early_rss < 0 && now - start > 5.0) {
            early_rss = resident_kib();
        }
        if (prompts_before >= 0 && dialogs.prompts > prompts_before) {
            // The button's action has run inside the last pump: the port is open again.
            prompts_before = -1;
            drain_start = now;
            go = true;
        }
        if (final_board && prompts_before < 0) {
            const bool drained = board->done() && radar.loop().dist() == expected;
            return drained || now - drain_start > DRAIN_DEADLINE;
        }
        if (prompts_before < 0 && board->done() && absent_since == 0) {
            hung_up.push_back(board->device());
            absent_since = now;
        }
        if (absent_since > 0 && now - absent_since > ABSENT_SECONDS) {
            // The board comes back on a new terminal, and the user presses the port button.
            final_board = static_cast<int>(hung_up.size()) == HANG_UPS;
            board.reset();
            go = false;
            board = std::make_unique<BoardThread>(final_board ? clean_sweeps(expected, go)
                                                              : faulty_then_hang_up(2, true, go));
            backend.set_device(board->device());
            QPushButton& button = watch->view().window().btn_select();
            const auto click = [&button] { button.click(); };
            QMetaObject::invokeMethod(&button, click, Qt::QueuedConnection);
            prompts_before = dialogs.prompts;
            absent_since = 0;
        }
        return false;
    };
    radar.run(scenario);
    const double elapsed = monotonic_seconds() - start;
    const std::string lines = console.str();

    EXPECT_EQ(radar.loop().dist(), expected) << "a valid sample sent after the reconnect is lost";
    // One report per hang-up, however long the board stayed away, and no other.
    std::vector<std::string> expected_lines;
    for (const std::string& device : hung_up) {
        expected_lines.push_back("🟢 Connected on " + device);
        expected_lines.push_back("⚠ Runtime error: " + device + ": device disconnected");
    }
    expected_lines.push_back("🟢 Connected on " + board->device());
    EXPECT_EQ(connection_lines(lines), expected_lines);
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front();
    EXPECT_LT(watch->longest_gap(), 1.5) << "seconds without a pump";
    EXPECT_GT(watch->frames(), 30 * elapsed / 2);
    EXPECT_LE(watch->frames(), 30 * elapsed + 1);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's quarantine holds freed memory on purpose
    const long grown = resident_kib() - early_rss;
    RecordProperty("rss_growth_kib", std::to_string(grown));
    EXPECT_LT(grown, 4096) << "KiB grown since the first seconds";
#endif
    if (HasFailure()) {
        std::cout << lines;
    }
}

// The port prompt, held open for PROMPT_SECONDS as a user who walked away would, running its own
// event loop as a modal dialog does; then cancelled. Notes the resident set when it opens and
// closes.
struct LingeringPrompt {
    LingeringPrompt() {
        dialogs.on_prompt = [this] {
            opened_kib = resident_kib();
            QEventLoop modal;
            QTimer::singleShot(std::chrono::milliseconds(static_cast<int>(PROMPT_SECONDS * 1000)),
                               &modal, &QEventLoop::quit);
            modal.exec();
            closed_kib = resident_kib();
        };
    }

    static constexpr double PROMPT_SECONDS = 10.0;
    FakeDialogs dialogs;
    long opened_kib = -1;
    long closed_kib = -1;
};

// While a dialog keeps the main loop away, the board's bytes pile up unread: 1 MB a second must
// not grow memory (the port buffers at most 64 KiB; the board waits for the rest), and the stale
// backlog must not hold on to memory once the dialog has gone.
TEST(LongRun, AFloodWhileThePromptIsOpenLeavesMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine holds freed memory on purpose, and its reader falls far behind a
    // 1 MB/s flood: neither the memory nor the flow means anything there.
    GTEST_SKIP() << "measured in the plain build";
#elif defined(QUORVEL_TESTS_RUN_EMULATED)
    // An emulated reader takes in a few tens of KB a second: the flood never flows, and a prompt
    // held open over no backlog proves nothing. The code measured is the same on every machine.
    GTEST_SKIP() << "measured in the native build";
#endif
    int argc = 1;
    char name[] = "long_run_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::ostringstream console;
    InstantWaitClock clock;
    LingeringPrompt prompt;
    PseudoTerminal board;
    BoardPortBackend backend(board.slave_path());
    WatchedView* watch = nullptr;
    Radar radar(backend, prompt.dialogs, clock, watched_view_factory(watch), console);
    ASSERT_NE(radar.link().arduino(), nullptr) << console.str();

    std::string lines;
    BoardStream clean(demo_scene(), 5);
    while (lines.size() < 16 * 1024) {
        lines += clean.next().bytes;
    }
    std::atomic<bool> flooding{true};
    std::atomic<long> flooded_bytes{0};
    std::jthread flood([&] {
        // 16 KiB every 16 ms; a write held up by the full terminal gives up on its rest.
        auto due = std::chrono::steady_clock::now();
        while (flooding) {
            if (board.write_within(lines, std::chrono::milliseconds(16))) {
                flooded_bytes += static_cast<long>(lines.size());
            }
            due += std::chrono::milliseconds(16);
            std::this_thread::sleep_until(due);
        }
    });

    const double start = monotonic_seconds();
    long before_kib = -1;
    long flooded_before_prompt = 0;
    long flooded_after_prompt = 0;
    bool clicked = false;
    double prompt_closed = 0;
    radar.run([&] {
        const double now = monotonic_seconds();
        if (!clicked && now - start > 2.0) {
            before_kib = resident_kib();
            flooded_before_prompt = flooded_bytes;
            QPushButton& button = watch->view().window().btn_select();
            const auto click = [&button] { button.click(); };
            QMetaObject::invokeMethod(&button, click, Qt::QueuedConnection);
            clicked = true;
        }
        if (clicked && prompt.closed_kib >= 0 && prompt_closed == 0) {
            prompt_closed = now;
            flooded_after_prompt = flooded_bytes;
        }
        // The flood goes on after the prompt, and the backlog drains.
        return prompt_closed > 0 && now - prompt_closed > 3.0;
    });
    flooding = false;
    const long after_kib = resident_kib();

    ASSERT_GE(prompt.opened_kib, 0) << "the prompt never opened";
    const long taken_in_prompt = flooded_after_prompt - flooded_before_prompt;
    RecordProperty("rss_before_prompt_kib", std::to_string(before_kib));
    RecordProperty("rss_prompt_opened_kib", std::to_string(prompt.opened_kib));
    RecordProperty("rss_prompt_closed_kib", std::to_string(prompt.closed_kib));
    RecordProperty("rss_after_drain_kib", std::to_string(after_kib));
    RecordProperty("bytes_taken_while_prompt_open", std::to_string(taken_in_prompt));
    EXPECT_GT(flooded_before_prompt, 1'000'000) << "the flood did not flow before the prompt";
    EXPECT_LT(taken_in_prompt, 1'000'000)
        << "a backlog of " << taken_in_prompt << " bytes went in while nothing read it";
    EXPECT_GT(flooded_bytes - flooded_after_prompt, 1'000'000) << "the flood did not flow again";
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's quarantine holds freed memory on purpose
    EXPECT_LT(prompt.closed_kib - prompt.opened_kib, 1024) << "KiB grown while the prompt was open";
    EXPECT_LT(after_kib - before_kib, 2048) << "KiB grown by the prompt and the drain after it";
#endif
    EXPECT_NE(radar.loop().dist(), make_dist()) << "the flood's samples never reached the table";
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    quorvel::preload_modem_shim(argv, quorvel::find_modem_shim(), "/dev/null");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
