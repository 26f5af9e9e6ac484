// From the board writing the last byte of a sample to the frame that shows it being on the screen,
// when a frame is due: the program's serial code, loop and window in one process, the board on a
// pseudo-terminal written from the same thread. Run it on Qt's offscreen platform or under an X
// server:
//
//     QT_QPA_PLATFORM=offscreen build/bench_latency
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/bench_latency

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>
#include <vector>

#include "base/clock.h"
#include "core/radar_loop.h"
#include "serial_link/serial_link.h"
#include "tests/support/fakes/fake_clock.h"
#include "tools/programs/board/board_stream.h"
#include "tools/programs/pty/pseudo_terminal.h"
#include "tools/rigs/board_port/board_port_backend.h"
#include "tools/rigs/helpers/shim_preload.h"
#include "view/radar_view.h"

namespace quorvel {
namespace {

using Instant = std::chrono::steady_clock::time_point;

// Every reading is a second after the last, so that every sample is due for a frame; the open
// sequence's pauses take no time.
class AlwaysDueClock : public Clock {
public:
    double now() override { return seconds_ += 1.0; }
    void wait(double) override {}

private:
    double seconds_ = 0;
};

class NoDialogs : public Dialogs {
public:
    void show_error(const std::string&, const std::string& text) override {
        throw std::runtime_error(text);
    }
    void show_warning(const std::string&, const std::string& text) override {
        throw std::runtime_error(text);
    }
    std::optional<int> ask_number(const std::string&, const std::string&) override { return {}; }
};

// The real view, noting when each frame's synchronous repaint has returned.
class TimedView : public Display {
public:
    TimedView() : view_([] {}) {}

    void draw_frame(std::span<const double, CELLS> theta, std::span<const std::int64_t, CELLS> dist,
                    double angle) override {
        view_.draw_frame(theta, dist, angle);
        drawn = std::chrono::steady_clock::now();
    }
    void pump() override { view_.pump(); }
    void wait_and_pump(std::optional<double> at_most) override { view_.wait_and_pump(at_most); }
    void show_status(const ConnectionStatus& status) override { view_.show_status(status); }
    bool is_closed() const override { return view_.is_closed(); }

    std::optional<Instant> drawn;

private:
    RadarView view_;
};

double percentile(std::vector<double> values, double fraction) {
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

void BM_SampleToScreen(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench_latency";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    PseudoTerminal board;
    BoardPortBackend backend(board.slave_path());
    // Real time for the lines, so that a sample that the pseudo-terminal hands over in two reads
    // is not cut by a clock that leaps a second per reading.
    testing::InstantWaitClock line_clock;
    AlwaysDueClock frame_clock;
    NoDialogs dialogs;
    std::ostringstream console;
    SerialLink link(backend, line_clock, dialogs, console);
    link.open_serial(board.slave_path());
    TimedView view;
    RadarLoop loop(link, view, frame_clock, console);
    BoardStream stream(demo_scene(), 1);

    std::vector<double> latencies;
    for (auto _ : state) {
        Piece piece = stream.next();
        while (piece.kind != Piece::Kind::sample) {
            piece = stream.next();
        }
        view.drawn.reset();
        board.write(piece.bytes);
        const Instant written = std::chrono::steady_clock::now();
        while (!view.drawn) {
            loop.run_pass();
        }
        const double seconds = std::chrono::duration<double>(*view.drawn - written).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1e3);
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
    if (console.str().find("⚠") != std::string::npos) {
        state.SkipWithError(console.str().c_str());
    }
}

BENCHMARK(BM_SampleToScreen)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    quorvel::preload_modem_shim(argv, quorvel::find_modem_shim());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
