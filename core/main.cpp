#include <QApplication>
#include <memory>
#include <optional>
#include <ostream>

#include "core/interrupt.h"
#include "core/program.h"
#include "core/program_console.h"
#include "core/running_mark.h"
#include "core/standard_streams.h"
#include "core/window_system.h"
#include "serial_link/steady_clock.h"
#include "serial_link/system_port_backend.h"
#include "view/qt_dialogs.h"
#include "view/radar_view.h"

int main(int argc, char** argv) {
    std::ostream& console = quorvel::program_console();
    const quorvel::RunningMark running;
    return quorvel::run_guarded(console, [&argc, argv, &console] {
        quorvel::open_closed_standard_streams();
        // Declared before the Interrupt so that it outlives it (the Interrupt's watch lives in the
        // application's event loop), but built after it, so that Ctrl+C is caught from the very
        // start, during the open sequence before the window too.
        std::optional<QApplication> app;
        quorvel::Interrupt interrupt;
        quorvel::start_window_system(console, [&] { app.emplace(argc, argv); });
        // The same time base as the main loop's clock, which start-up makes.
        quorvel::SteadyClock port_clock;
        const std::unique_ptr<quorvel::PortBackend> backend =
            quorvel::make_system_port_backend(port_clock);
        quorvel::QtDialogs dialogs;
        return quorvel::run_program(interrupt, *backend, dialogs, quorvel::make_radar_view,
                                    console);
    });
}
