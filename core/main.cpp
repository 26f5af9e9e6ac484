#include <QApplication>
#include <iostream>
#include <memory>
#include <utility>

#include "core/interrupt.h"
#include "core/program.h"
#include "serial_link/qt_dialogs.h"
#include "serial_link/qt_port_backend.h"
#include "view/radar_view.h"

int main(int argc, char** argv) {
    // First of all, so that Ctrl+C during the open sequence before the window is caught too.
    quorvel::Interrupt interrupt;
    QApplication app(argc, argv);
    quorvel::QtPortBackend backend;
    quorvel::QtDialogs dialogs;
    return quorvel::run_program(
        interrupt, backend, dialogs,
        [](std::function<void()> on_select) -> std::unique_ptr<quorvel::Display> {
            return std::make_unique<quorvel::RadarView>(std::move(on_select));
        },
        std::cout);
}
