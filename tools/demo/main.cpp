#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <iostream>
#include <optional>

#include "core/interrupt.h"
#include "core/program.h"
#include "serial_link/qt_dialogs.h"
#include "serial_link/steady_clock.h"
#include "tools/demo/board_port_backend.h"
#include "tools/demo/board_process.h"
#include "tools/modem_shim/shim_preload.h"
#include "view/radar_view.h"

// Quorvel fed by the simulated board: the program's own start-up, main loop, window and serial
// code, with the board's pseudo-terminal as the one port present.
int main(int argc, char** argv) {
    const std::filesystem::path modem_log = std::filesystem::temp_directory_path() /
                                            ("quorvel-demo-" + std::to_string(::getpid()) + ".log");
    const int status = quorvel::run_guarded(std::cout, [&argc, argv, &modem_log] {
        // Before any thread or Qt object exists: it may start the program over.
        quorvel::preload_modem_shim(argv, quorvel::find_modem_shim(), modem_log.string());
        // Outlives the Interrupt, whose watch lives in its event loop; built after it, so that
        // Ctrl+C is caught from the very start.
        std::optional<QApplication> app;
        quorvel::Interrupt interrupt;
        app.emplace(argc, argv);
        // The board resets on the DTR pulse of every connection, as a real one does.
        quorvel::BoardProcess board({u"--dtr-log"_qs, QString::fromStdString(modem_log.string())});
        quorvel::SteadyClock port_clock;
        quorvel::BoardPortBackend backend(board.device(), port_clock);
        quorvel::QtDialogs dialogs;
        return quorvel::run_program(interrupt, backend, dialogs, quorvel::make_radar_view,
                                    std::cout);
    });
    std::filesystem::remove(modem_log);
    return status;
}
