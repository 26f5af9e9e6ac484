#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <iostream>
#include <optional>
#include <string_view>

#include "core/interrupt.h"
#include "core/program.h"
#include "core/program_console.h"
#include "core/running_mark.h"
#include "core/standard_streams.h"
#include "core/window_system.h"
#include "serial_link/qt_dialogs.h"
#include "serial_link/steady_clock.h"
#include "tools/programs/board/board_options.h"
#include "tools/programs/demo/simulated_board_backend.h"
#include "view/radar_view.h"

namespace {

// Looked for before the application object exists, so that the help shows without a display.
bool asks_for_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            return true;
        }
    }
    return false;
}

}  // namespace

// Quorvel fed by the simulated board: the program's own start-up, main loop, window and line
// gathering, with the board behind the port seam as the one port present. The board's options
// (see --help) make it misbehave.
int main(int argc, char** argv) {
    std::ostream& console = quorvel::program_console();
    const quorvel::RunningMark running;
    if (asks_for_help(argc, argv)) {
        // Names the program in the usage line; needs no display, unlike the QApplication.
        const QCoreApplication app(argc, argv);
        console << quorvel::board_usage(quorvel::BoardHost::demo) << std::flush;
        return 0;
    }
    return quorvel::run_guarded(console, [&argc, argv, &console] {
        quorvel::open_closed_standard_streams();
        // Outlives the Interrupt, whose watch lives in its event loop; built after it, so that
        // Ctrl+C is caught from the very start.
        std::optional<QApplication> app;
        quorvel::Interrupt interrupt;
        quorvel::start_window_system(console, [&] { app.emplace(argc, argv); });
        quorvel::BoardOptions options;
        try {
            // After the application object has taken its own options (-display, ...) out.
            options =
                quorvel::parse_board_options(QApplication::arguments(), quorvel::BoardHost::demo);
        } catch (const quorvel::BoardOptionsError& e) {
            std::cerr << "quorvel-demo: " << e.what() << " (see --help)\n";
            return 2;
        }
        // The same time base as the main loop's clock, which start-up makes.
        quorvel::SteadyClock port_clock;
        quorvel::SimulatedBoardBackend backend(options, port_clock);
        quorvel::QtDialogs dialogs;
        return quorvel::run_program(interrupt, backend, dialogs, quorvel::make_radar_view, console);
    });
}
