#include <unistd.h>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <system_error>

#include "tools/programs/board/board_clock.h"
#include "tools/programs/board/board_runner.h"
#include "tools/programs/modem_shim/modem_log.h"

namespace {

std::atomic<bool> reset_signalled{false};

void signal_reset(int) {
    reset_signalled = true;
}

}  // namespace

// A simulated board. SIGUSR1, or DTR dropping in the --dtr-log file, resets it, as the DTR pulse
// resets a real one.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    quorvel::BoardOptions options;
    try {
        options = quorvel::parse_board_options(QCoreApplication::arguments());
    } catch (const quorvel::BoardOptionsError& e) {
        std::cerr << "quorvel-board: " << e.what() << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        std::cout << quorvel::board_usage();
        return 0;
    }
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::signal(SIGUSR1, signal_reset);
    // A reader that goes away ends the board through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    quorvel::BoardClock clock;
    std::optional<quorvel::ModemLog> dtr_log;
    if (!options.dtr_log.empty()) {
        dtr_log.emplace(options.dtr_log);
        dtr_log->skip_existing();
    }
    const auto reset_requested = [&dtr_log] {
        const bool dropped = dtr_log && dtr_log->dtr_drops() > 0;
        return reset_signalled.exchange(false) || dropped;
    };
    try {
        if (options.pty) {
            quorvel::PtySink sink;
            std::cout << sink.slave_path() << std::endl;
            quorvel::run_board(options, sink, clock, reset_requested);
        } else {
            quorvel::FdSink sink(STDOUT_FILENO);
            quorvel::run_board(options, sink, clock, reset_requested);
        }
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::broken_pipe) {
            return 0;
        }
        std::cerr << "quorvel-board: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
