// quorvel-firmware-sim: runs the board firmware on a simulated ATmega328P, paced to the wall
// clock, and offers its serial line as a pseudo-terminal. The first line on standard output is
// the pseudo-terminal's path; then "reset" each time DTR drops, and with --echo each line the
// board sends, after "> ".

#include <fcntl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

#include "tools/programs/modem_shim/modem_log.h"
#include "tools/programs/pty/pseudo_terminal.h"
#include "tools/programs/scene/scene.h"
#include "tools/rigs/firmware_sim/simulated_board.h"

namespace {

using quorvel::ModemLog;
using quorvel::PseudoTerminal;
using quorvel::SimulatedBoard;

constexpr auto PACE_STEP = std::chrono::milliseconds(2);

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) {
    stop_requested = 1;
}

struct Options {
    QString firmware;
    std::optional<QString> modem_log;
    bool echo = false;
};

Options parse_options(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the radar firmware on a simulated ATmega328P and bridges its serial line to a "
        "pseudo-terminal, whose path is the first line printed."));
    parser.addHelpOption();
    const QCommandLineOption firmware(QStringLiteral("firmware"),
                                      QStringLiteral("The firmware ELF to run."),
                                      QStringLiteral("elf"), QStringLiteral(QUORVEL_FIRMWARE_ELF));
    const QCommandLineOption modem_log(
        QStringLiteral("modem-log"),
        QStringLiteral("The modem-line log to follow (QUORVEL_MODEM_LOG of the program that "
                       "opens the port); the board resets whenever DTR drops."),
        QStringLiteral("file"));
    const QCommandLineOption echo(QStringLiteral("echo"),
                                  QStringLiteral("Print each line the board sends."));
    parser.addOptions({firmware, modem_log, echo});
    parser.process(app);
    Options options{parser.value(firmware), std::nullopt, parser.isSet(echo)};
    if (parser.isSet(modem_log)) {
        options.modem_log = parser.value(modem_log);
    }
    return options;
}

// Delivers one packet of the USB-serial chip to the host side. Nobody may be reading: then the
// bytes are dropped once the pseudo-terminal is full, as a real chip drops them, rather than
// stalling the board.
void deliver(const PseudoTerminal& terminal, std::string_view packet, bool echo) {
    if (::write(terminal.master_fd(), packet.data(), packet.size()) < 0) {
        // Dropped: the host is not reading.
    }
    if (echo) {
        std::cout << "> " << packet.substr(0, packet.find_first_of("\r\n")) << std::endl;
    }
}

void run_paced(SimulatedBoard& board, std::optional<ModemLog>& modem_log) {
    const auto start = std::chrono::steady_clock::now();
    while (stop_requested == 0) {
        if (modem_log && modem_log->dtr_drops() > 0) {
            board.reset();
            std::cout << "reset" << std::endl;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        board.run_until(elapsed.count());
        std::this_thread::sleep_for(PACE_STEP);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const Options options = parse_options(app);
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        PseudoTerminal terminal;
        ::fcntl(terminal.master_fd(), F_SETFL, ::fcntl(terminal.master_fd(), F_GETFL) | O_NONBLOCK);
        SimulatedBoard board(options.firmware.toStdString(), quorvel::demo_scene(),
                             [&terminal, &options](std::string_view packet) {
                                 deliver(terminal, packet, options.echo);
                             });
        std::optional<ModemLog> modem_log;
        if (options.modem_log) {
            modem_log.emplace(options.modem_log->toStdString());
        }
        std::cout << terminal.slave_path() << std::endl;
        run_paced(board, modem_log);
    } catch (const std::exception& error) {
        std::cerr << "quorvel-firmware-sim: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
