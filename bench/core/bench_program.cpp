// The whole program's load, measured from outside while it idles and while a board feeds it, and
// its frame rate and final table measured inside a copy of its loop with the real window and port.
// Needs root (a private mount namespace for the fake port) and an X display:
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/bench_program
// With --firmware-sim it measures the load at the pace of the reference firmware running in the
// simulator instead (when that was built), lines and bytes arriving as that board sends them.
// With --flood it feeds the loop 50 000 lines a second for 5 s, and checks that none was lost.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "bench/core/board_feed.h"
#include "bench/core/process_load.h"
#include "core/interrupt.h"
#include "core/radar.h"
#include "serial_link/qt_port.h"
#include "serial_link/steady_clock.h"
#include "tests/support/child_process.h"
#include "tests/support/fakes/watched_view.h"
#include "view/qt_dialogs.h"
#include "view/radar_view.h"

namespace quorvel::bench {
namespace {

using std::chrono::seconds;
using testing::ChildProcess;
using testing::watched_view_factory;
using testing::WatchedView;

constexpr double PHASE_SECONDS = 10.0;
// The window's first paints and the session's services go on for a moment after the program
// says it runs; idle is what follows.
constexpr double SETTLE_SECONDS = 5.0;
// Far beyond what 9600 baud carries, as a board on a fast USB link or a pseudo-terminal can send.
constexpr double FLOOD_LINES_PER_SECOND = 50'000.0;
constexpr double FLOOD_SECONDS = 5.0;
// The cores-kept-awake figure is the quietest of several short windows: other work on a shared
// machine only ever adds to a window's figure.
constexpr int AWAKE_WINDOWS = 6;
constexpr double AWAKE_WINDOW_SECONDS = 2.0;

void report(const std::string& what, double value, const char* unit) {
    std::printf("%-52s %8.2f %s\n", what.c_str(), value, unit);
}

void report(const std::string& what, double value, const char* unit, double target) {
    std::printf("%-52s %8.2f %-4s (target <= %g) %s\n", what.c_str(), value, unit, target,
                value <= target ? "ok" : "MISSED");
}

// Where the program's lines come from while its load is measured.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Lets the board send for `seconds`; returns how many lines it sent meanwhile.
    virtual long send_for(double seconds) = 0;
};

// The bench's own board on a pseudo-terminal, at LINES_PER_SECOND.
class FeedSource : public LineSource {
public:
    explicit FeedSource(PseudoTerminal& board) : board_(board) {}
    long send_for(double seconds) override { return feed_.write_for(board_, seconds); }

private:
    PseudoTerminal& board_;
    BoardFeed feed_;
};

// The reference firmware in the simulator, which echoes every line it sends after "> ".
class FirmwareSimSource : public LineSource {
public:
    explicit FirmwareSimSource(ChildProcess& sim) : sim_(sim) {}

    long send_for(double seconds) override {
        // From the line feed before the new output, which may end exactly after one.
        const std::size_t from = sim_.output().empty() ? 0 : sim_.output().size() - 1;
        // Nothing ever prints this: the wait reads the simulator's output for the whole time.
        sim_.wait_for("\x01", std::chrono::duration<double>(seconds));
        long lines = 0;
        for (std::size_t at = sim_.output().find("\n> ", from); at != std::string::npos;
             at = sim_.output().find("\n> ", at + 1)) {
            ++lines;
        }
        return lines;
    }

private:
    ChildProcess& sim_;
};

LoadReading operator-(const LoadReading& after, const LoadReading& before) {
    return {after.cpu_seconds - before.cpu_seconds, after.wakeups - before.wakeups};
}

void measure_idle(pid_t pid) {
    std::this_thread::sleep_for(std::chrono::duration<double>(SETTLE_SECONDS));
    const LoadReading before = read_load(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(PHASE_SECONDS));
    const LoadReading used = read_load(pid) - before;
    report("idle, window open: CPU", 100 * used.cpu_seconds / PHASE_SECONDS, "%", 1);
    report("idle, window open: wake-ups a second",
           static_cast<double>(used.wakeups) / PHASE_SECONDS, "/s");
}

// The load while `source` sends: as the machine happens to be, then with every core kept awake.
// A board slower than the frame rate needs a frame, and so a wake-up, for nearly every line:
// `wakeup_target` is for the fast one.
void measure_fed(pid_t pid, LineSource& source, const std::string& pace,
                 std::optional<double> wakeup_target) {
    LoadReading before = read_load(pid);
    long lines = source.send_for(PHASE_SECONDS);
    LoadReading used = read_load(pid) - before;
    report("fed " + pace + ": lines a second", static_cast<double>(lines) / PHASE_SECONDS, "/s");
    report("fed " + pace + ": CPU", 100 * used.cpu_seconds / PHASE_SECONDS, "%");
    const double wakeups = static_cast<double>(used.wakeups) / static_cast<double>(lines);
    if (wakeup_target) {
        report("fed " + pace + ": wake-ups per line", wakeups, "", *wakeup_target);
    } else {
        report("fed " + pace + ": wake-ups per line", wakeups, "");
    }

    const AwakeCores awake;
    double quietest = 100;
    for (int window = 0; window < AWAKE_WINDOWS; ++window) {
        before = read_load(pid);
        source.send_for(AWAKE_WINDOW_SECONDS);
        used = read_load(pid) - before;
        quietest = std::min(quietest, 100 * used.cpu_seconds / AWAKE_WINDOW_SECONDS);
    }
    report("fed " + pace + ", cores kept awake: CPU", quietest, "%", 1);
}

// Ctrl+C, as the user ends it; then its output must hold no runtime error.
int stop_cleanly(ChildProcess& program) {
    program.signal(SIGINT);
    program.wait_exit(seconds(5));
    if (program.output().find("Runtime error") != std::string::npos) {
        std::cerr << "unexpected runtime errors:\n" << program.output();
        return 1;
    }
    return 0;
}

int measure_from_outside() {
    PseudoTerminal board;
    ChildProcess program({WITH_FAKE_PORT, board.slave_path(), PROGRAM},
                         modem_shim_environment(MODEM_SHIM));
    if (!program.wait_for("📡 Running", seconds(15))) {
        std::cerr << "build/quorvel did not start:\n" << program.output();
        return 1;
    }
    measure_idle(program.pid());
    FeedSource feed(board);
    measure_fed(program.pid(), feed, "160 lines/s", 0.5);
    report("peak memory", peak_rss_mb(program.pid()), "MB", 80);
    return stop_cleanly(program);
}

int measure_at_firmware_pace() {
    if (std::string(FIRMWARE_SIM).empty()) {
        std::cerr << "built without the firmware simulator (-DQUORVEL_FIRMWARE_SIM=ON)\n";
        return 2;
    }
    const std::string modem_log = "/tmp/quorvel-bench-modem-" + std::to_string(::getpid()) + ".log";
    ChildProcess sim({FIRMWARE_SIM, "--echo", "--modem-log", modem_log}, {});
    if (!sim.wait_for("\n", seconds(10))) {
        std::cerr << "the firmware simulator did not start\n";
        return 1;
    }
    const std::string port = sim.output().substr(0, sim.output().find('\n'));
    ChildProcess program({WITH_FAKE_PORT, port, PROGRAM},
                         modem_shim_environment(MODEM_SHIM, modem_log));
    if (!program.wait_for("📡 Running", seconds(15)) || !sim.wait_for("reset", seconds(5))) {
        std::cerr << "the program and the simulated board did not start:\n"
                  << program.output() << sim.output();
        return 1;
    }
    FirmwareSimSource source(sim);
    // The board homes after the reset of the program's DTR pulse before its first reading.
    source.send_for(2.0);
    measure_fed(program.pid(), source, "at the firmware's pace", std::nullopt);
    const int status = stop_cleanly(program);
    std::remove(modem_log.c_str());
    return status;
}

// The one port: the bench's own pseudo-terminal, opened through the real QtPort.
class BoardBackend : public PortBackend {
public:
    explicit BoardBackend(std::string device) : device_(std::move(device)) {}
    PortList list_ports() override { return {{device_, "bench board"}}; }
    std::unique_ptr<Port> create_port() override { return std::make_unique<QtPort>(); }

private:
    std::string device_;
};

// The program's loop, window and port in this process, fed at `lines_per_second` for `seconds`:
// its frame rate, and whether its table at the end holds every line.
int measure_inside(int argc, char** argv, double lines_per_second, double seconds) {
    QApplication app(argc, argv);
    Interrupt interrupt;
    PseudoTerminal board;
    SteadyClock clock;
    BoardBackend backend(board.slave_path());
    QtDialogs dialogs;
    WatchedView* view = nullptr;
    std::ostringstream console;
    Radar radar(backend, dialogs, clock, watched_view_factory(view), console);
    interrupt.watch_event_loop([] {});

    DistTable expected;
    std::chrono::duration<double> fed{};
    std::thread feeder([&] {
        const auto start = std::chrono::steady_clock::now();
        expected = BoardFeed(lines_per_second).run(board, seconds);
        fed = std::chrono::steady_clock::now() - start;
        // Time for the last lines to be read; then Ctrl+C wakes and stops the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(::getpid(), SIGINT);
    });
    const auto start = std::chrono::steady_clock::now();
    radar.run([&interrupt] { return interrupt.requested(); });
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
    feeder.join();

    const bool table_equal = radar.loop().dist() == expected;
    const double rate = view->frames() / ran.count();
    // Behind its schedule when the program read more slowly than the board wrote.
    report("lines a second taken in", std::floor(lines_per_second * seconds) / fed.count(), "/s");
    report("frames per second while fed", rate, "/s", 30);
    std::printf("%-52s %8s\n", "table equal to the lines sent", table_equal ? "yes" : "NO");
    return table_equal && rate <= 30.0 ? 0 : 1;
}

int measure_inside_with_modem_lines(const std::string& mode) {
    ChildProcess inside({BENCH_PROGRAM, mode}, modem_shim_environment(MODEM_SHIM));
    const std::optional<int> status = inside.wait_exit(seconds(30));
    std::cout << inside.output();
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : 1;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
    using quorvel::bench::measure_inside_with_modem_lines;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--inside") {
        return quorvel::bench::measure_inside(1, argv, quorvel::bench::BoardFeed::LINES_PER_SECOND,
                                              quorvel::bench::PHASE_SECONDS);
    }
    if (mode == "--inside-flood") {
        return quorvel::bench::measure_inside(1, argv, quorvel::bench::FLOOD_LINES_PER_SECOND,
                                              quorvel::bench::FLOOD_SECONDS);
    }
    if (::geteuid() != 0 || std::getenv("DISPLAY") == nullptr) {
        std::cerr << "needs root and an X display, e.g. xvfb-run -a build/bench_program\n";
        return 2;
    }
    if (mode == "--firmware-sim") {
        return quorvel::bench::measure_at_firmware_pace();
    }
    if (mode == "--flood") {
        return measure_inside_with_modem_lines("--inside-flood");
    }
    const int outside = quorvel::bench::measure_from_outside();
    const int inside = measure_inside_with_modem_lines("--inside");
    return outside != 0 ? outside : inside;
}
