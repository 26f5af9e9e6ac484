// The soak: the program's own start-up, main loop, window and serial code (QtPort on
// pseudo-terminals, the modem shim preloaded) fed for an hour at 160 lines a second by a fake
// board, with a burst of garbage every minute and, every ten minutes, the board hanging up and
// coming back on a new terminal, to which the port button reconnects (the button is clicked in
// the window; a scripted prompt answers 0). It records the resident set and the CPU each minute,
// and checks that every sample sent after each reconnect is in the table, that each hang-up is
// reported exactly once, and that the resident set grows by at most 1 MiB after the first five
// minutes. No root needed: the board's terminal is the one port listed, no system port is probed.
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/bench_soak [--minutes 60]
//         [--hang-up-every 600] [--garbage-every 60] [--settle 300] [--console FILE]
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "bench/core/soak_board.h"
#include "bench/core/soak_report.h"
#include "core/radar.h"
#include "serial_link/steady_clock.h"
#include "tests/support/fakes/fake_dialogs.h"
#include "tests/support/fakes/watched_view.h"
#include "tools/rigs/board_port/board_port_backend.h"
#include "tools/rigs/helpers/shim_preload.h"
#include "view/radar_view.h"
#include "view/radar_window.h"

namespace quorvel::bench {
namespace {

using testing::FakeDialogs;
using testing::watched_view_factory;
using testing::WatchedView;

// How long the program may take to read what the board sent before it hangs up.
constexpr double DRAIN_DEADLINE = 10.0;
constexpr double MINUTE = 60.0;

struct Options {
    double minutes = 60;
    double hang_up_every = 600;
    double garbage_every = 60;
    double settle = 300;
    std::string console = "/tmp/quorvel-soak-console.log";
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--console") {
            options.console = value;
            continue;
        }
        double* target = flag == "--minutes"         ? &options.minutes
                         : flag == "--hang-up-every" ? &options.hang_up_every
                         : flag == "--garbage-every" ? &options.garbage_every
                         : flag == "--settle"        ? &options.settle
                                                     : nullptr;
        if (target == nullptr) {
            return std::nullopt;
        }
        *target = std::stod(value);
    }
    if (argc % 2 == 0) {
        return std::nullopt;
    }
    return options;
}

double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double process_cpu_seconds() {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(used.ru_utime) + seconds(used.ru_stime);
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Drives the scenario from the main loop's stop check, between two passes, so that everything
// it reads of the program is read on the program's own thread.
class Soak {
public:
    Soak(const Options& options, SoakBoard& board, BoardPortBackend& backend, FakeDialogs& dialogs,
         Radar& radar, WatchedView& view)
        : options_(options),
          board_(board),
          backend_(backend),
          dialogs_(dialogs),
          radar_(radar),
          view_(view),
          start_(monotonic_seconds()),
          end_(start_ + options.minutes * MINUTE),
          next_hang_up_(start_ + options.hang_up_every),
          last_minute_{start_, thread_cpu_seconds(), process_cpu_seconds(), board.cpu_seconds(), 0,
                       0} {}

    // True once the run is over.
    bool step() {
        const double now = monotonic_seconds();
        note_minute_if_due(now);
        switch (board_.state()) {
            case SoakBoard::State::waiting:
                if (connected()) {
                    board_.start_sending();
                }
                return false;
            case SoakBoard::State::sending:
                if (now >= next_hang_up_ || now >= end_) {
                    board_.drain();
                }
                return false;
            case SoakBoard::State::drained:
                return check_drained(now);
            case SoakBoard::State::plugged_in:
                reconnect();
                return false;
            case SoakBoard::State::hanging_up:
                return false;
        }
        return false;
    }

    SoakReport& report() { return report_; }

private:
    bool connected() const {
        const Port* port = radar_.link().arduino();
        return port != nullptr && port->is_open();
    }

    // Notes the minute just past; at the end of the run, whatever part of one is left.
    void note_minute_if_due(double now, bool last = false) {
        if (now - last_minute_.wall < (last ? 1.0 : MINUTE)) {
            return;
        }
        const Minute minute{now,
                            thread_cpu_seconds(),
                            process_cpu_seconds(),
                            board_.cpu_seconds(),
                            view_.frames(),
                            board_.samples_sent()};
        report_.add_minute(resident_kib(), minute.wall - last_minute_.wall,
                           minute.main_cpu - last_minute_.main_cpu,
                           (minute.process_cpu - minute.board_cpu) -
                               (last_minute_.process_cpu - last_minute_.board_cpu),
                           minute.frames - last_minute_.frames,
                           minute.samples - last_minute_.samples);
        last_minute_ = minute;
    }

    // The board has stopped: once the program has read all it sent, the table must be the board's.
    bool check_drained(double now) {
        if (drain_started_ == 0) {
            drain_started_ = now;
        }
        const bool equal = radar_.loop().dist() == board_.expected();
        if (!equal && now - drain_started_ < DRAIN_DEADLINE) {
            return false;
        }
        report_.add_connection(current_device_, equal, now - drain_started_);
        drain_started_ = 0;
        if (now >= end_) {
            note_minute_if_due(now, true);
            return true;
        }
        board_.hang_up_and_return();
        next_hang_up_ += options_.hang_up_every;
        return false;
    }

    // The board is back on a new terminal: the user presses the port button once; the prompt's
    // answer reconnects inside that pump.
    void reconnect() {
        if (!clicked_) {
            current_device_ = board_.device();
            backend_.set_device(current_device_);
            prompts_before_ = dialogs_.prompts;
            QPushButton& button = view_.view().window().btn_select();
            const auto click = [&button] { button.click(); };
            QMetaObject::invokeMethod(&button, click, Qt::QueuedConnection);
            clicked_ = true;
        } else if (dialogs_.prompts > prompts_before_ && connected()) {
            clicked_ = false;
            board_.start_sending();
        }
    }

    struct Minute {
        double wall;
        double main_cpu;
        double process_cpu;
        double board_cpu;
        long frames;
        long samples;
    };

    const Options& options_;
    SoakBoard& board_;
    BoardPortBackend& backend_;
    FakeDialogs& dialogs_;
    Radar& radar_;
    WatchedView& view_;
    const double start_;
    const double end_;
    double next_hang_up_;
    double drain_started_ = 0;
    bool clicked_ = false;
    int prompts_before_ = 0;
    std::string current_device_ = board_.device();
    Minute last_minute_;
    SoakReport report_;
};

int run(const Options& options, int argc, char** argv) {
    QApplication app(argc, argv);
    SoakBoard board(options.garbage_every);
    SteadyClock clock;
    BoardPortBackend backend(board.device());
    // The user picks the first port listed.
    FakeDialogs dialogs;
    dialogs.answer = 0;
    std::ofstream console(options.console);
    WatchedView* view = nullptr;
    Radar radar(backend, dialogs, clock, watched_view_factory(view), console);
    // The loop sleeps while the board is away or drained; the tick lets the scenario go on.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [] {});
    tick.start(200);

    Soak soak(options, board, backend, dialogs, radar, *view);
    std::printf("soak: %.0f min at %.0f lines/s, hang-up every %.0f s, garbage every %.0f s\n",
                options.minutes, SoakBoard::LINES_PER_SECOND, options.hang_up_every,
                options.garbage_every);
    std::fflush(stdout);
    radar.run([&soak] { return soak.step(); });
    board.stop();
    console.close();

    SoakReport& report = soak.report();
    report.count_reports(options.console);
    report.set_boxes(dialogs.boxes);
    return report.print(options.settle / MINUTE, board.garbage_bursts()) ? 0 : 1;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
    const std::optional<quorvel::bench::Options> options = quorvel::bench::parse(argc, argv);
    if (!options) {
        std::cerr << "usage: bench_soak [--minutes M] [--hang-up-every S] [--garbage-every S]"
                     " [--settle S] [--console FILE]\n";
        return 2;
    }
    quorvel::preload_modem_shim(argv, quorvel::find_modem_shim());
    int qt_argc = 1;
    return quorvel::bench::run(*options, qt_argc, argv);
}
