// The whole program's load, measured from outside while it idles and while a board feeds it, and
// its frame rate and final table measured inside a copy of its loop with the real window and port.
// Needs root (a private mount namespace for the fake port) and an X display:
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/bench_program
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/core/board_feed.h"
#include "core/interrupt.h"
#include "core/radar.h"
#include "serial_link/qt_dialogs.h"
#include "serial_link/qt_port.h"
#include "serial_link/steady_clock.h"
#include "tests/support/child_process.h"
#include "tests/support/counting_view.h"
#include "view/radar_view.h"

namespace quorvel::bench {
namespace {

using std::chrono::seconds;
using testing::ChildProcess;
using testing::counting_view_factory;
using testing::CountingView;

constexpr double PHASE_SECONDS = 10.0;

// CPU seconds (user and system) a running process has used so far.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int field = 3; field < 14; ++field) {
        fields >> skip;
    }
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Peak resident memory in MB.
double peak_rss_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

void report(const char* what, double value, const char* unit, double target) {
    std::printf("%-38s %8.2f %-4s (target < %g) %s\n", what, value, unit, target,
                value < target ? "ok" : "MISSED");
}

int measure_from_outside() {
    PseudoTerminal board;
    ChildProcess program({WITH_FAKE_PORT, board.slave_path(), PROGRAM},
                         modem_shim_environment(MODEM_SHIM));
    if (!program.wait_for("📡 Running", seconds(15))) {
        std::cerr << "build/quorvel did not start:\n" << program.output();
        return 1;
    }
    double before = cpu_seconds(program.pid());
    std::this_thread::sleep_for(seconds(static_cast<int>(PHASE_SECONDS)));
    const double idle = cpu_seconds(program.pid()) - before;

    before = cpu_seconds(program.pid());
    BoardFeed().run(board, PHASE_SECONDS);
    const double fed = cpu_seconds(program.pid()) - before;
    const double peak = peak_rss_mb(program.pid());

    program.signal(SIGINT);
    program.wait_exit(seconds(5));
    report("idle, window open: CPU", 100 * idle / PHASE_SECONDS, "%", 1);
    report("fed 160 lines/s: CPU", 100 * fed / PHASE_SECONDS, "%", 5);
    report("peak memory", peak, "MB", 80);
    if (program.output().find("Runtime error") != std::string::npos) {
        std::cerr << "unexpected runtime errors:\n" << program.output();
        return 1;
    }
    return 0;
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

int measure_inside(int argc, char** argv) {
    QApplication app(argc, argv);
    Interrupt interrupt;
    PseudoTerminal board;
    BoardBackend backend(board.slave_path());
    QtDialogs dialogs;
    SteadyClock clock;
    CountingView* view = nullptr;
    std::ostringstream console;
    Radar radar(backend, dialogs, clock, counting_view_factory(view), console);
    interrupt.watch_event_loop([] {});

    DistTable expected;
    std::thread feeder([&] {
        expected = BoardFeed().run(board, PHASE_SECONDS);
        // Time for the last lines to be read; then Ctrl+C wakes and stops the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(::getpid(), SIGINT);
    });
    const auto start = std::chrono::steady_clock::now();
    radar.run([&interrupt] { return interrupt.requested(); });
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
    feeder.join();

    const bool table_equal = radar.loop().dist() == expected;
    const double rate = view->frames / ran.count();
    std::printf("%-38s %8.2f %-4s (target <= 30) %s\n", "frames per second while fed", rate, "/s",
                rate <= 30.0 ? "ok" : "MISSED");
    std::printf("%-38s %8s\n", "table equal to the lines sent", table_equal ? "yes" : "NO");
    return table_equal && rate <= 30.0 ? 0 : 1;
}

int measure_inside_with_modem_lines() {
    ChildProcess inside({BENCH_PROGRAM, "--inside"}, modem_shim_environment(MODEM_SHIM));
    const std::optional<int> status = inside.wait_exit(seconds(30));
    std::cout << inside.output();
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : 1;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--inside") {
        return quorvel::bench::measure_inside(1, argv);
    }
    if (::geteuid() != 0 || std::getenv("DISPLAY") == nullptr) {
        std::cerr << "needs root and an X display, e.g. xvfb-run -a build/bench_program\n";
        return 2;
    }
    const int outside = quorvel::bench::measure_from_outside();
    const int inside = quorvel::bench::measure_inside_with_modem_lines();
    return outside != 0 ? outside : inside;
}
