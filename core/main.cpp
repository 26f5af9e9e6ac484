#include <QApplication>
#include <iostream>
#include <memory>
#include <optional>

#include "core/console_encoding.h"
#include "core/interrupt.h"
#include "core/program.h"
#include "core/standard_streams.h"
#include "core/window_system.h"
#include "serial_link/qt_dialogs.h"
#include "serial_link/steady_clock.h"
#include "serial_link/system_port_backend.h"
#include "view/radar_view.h"

int main(int argc, char** argv) {
    quorvel::use_utf8_console();
    return quorvel::run_guarded(std::cout, [&argc, argv] {
        quorvel::open_closed_standard_streams();
        // Declared before the Interrupt so that it outlives it (the Interrupt's watch lives in the
        // application's event loop), but built after it, so that Ctrl+C is caught from the very
        // start, during the open sequence before the window too.
        std::optional<QApplication> app;
        quorvel::Interrupt interrupt;
        quorvel::start_window_system(std::cout, [&] { app.emplace(argc, argv); });
        // The same time base as the main loop's clock, which start-up makes.
        quorvel::SteadyClock port_clock;
        const std::unique_ptr<quorvel::PortBackend> backend =
            quorvel::make_system_port_backend(port_clock);
        quorvel::QtDialogs dialogs;
        return quorvel::run_program(interrupt, *backend, dialogs, quorvel::make_radar_view,
                                    std::cout);
    });
}
