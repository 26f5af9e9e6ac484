#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <iostream>
#include <string_view>

#include "core/program.h"
#include "core/program_console.h"
#include "tools/programs/board/board_options.h"
#include "tools/programs/demo/simulated_board_backend.h"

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
    if (asks_for_help(argc, argv)) {
        std::ostream& console = quorvel::program_console();
        // Names the program in the usage line; needs no display, unlike the QApplication.
        const QCoreApplication app(argc, argv);
        console << quorvel::board_usage(quorvel::BoardHost::demo) << std::flush;
        return 0;
    }
    return quorvel::start_program(argc, argv, [](quorvel::ProgramStart& start) {
        quorvel::BoardOptions options;
        try {
            // After the application object has taken its own options (-display, ...) out.
            options =
                quorvel::parse_board_options(QApplication::arguments(), quorvel::BoardHost::demo);
        } catch (const quorvel::BoardOptionsError& e) {
            std::cerr << "quorvel-demo: " << e.what() << " (see --help)\n";
            return 2;
        }
        quorvel::SimulatedBoardBackend backend(options, start.clock());
        return start.run(backend);
    });
}
