#include "core/window_system.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <ostream>

#include "base/console.h"
#include "core/program_console.h"

namespace quorvel {

namespace {

std::ostream* failure_console = nullptr;
QtMessageHandler qt_handler = nullptr;

// What Qt says, in its fatal message, when none of the platform plugins could start.
constexpr auto NO_PLATFORM_PLUGIN = "no Qt platform plugin could be initialized";

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        qt_handler(type, context, message);
        return;
    }
    // Qt aborts as soon as this returns, so the line is written and the process ended here.
    const std::string cause = message.contains(QLatin1String(NO_PLATFORM_PLUGIN))
                                  ? why_no_window_system()
                                  : message.section(QLatin1Char('\n'), 0, 0).toStdString();
    const std::string line = "⚠ Start-up failed: " + cause;
    print_line(*failure_console, line);
    keep_failure_in_sight(line);
    finish_console_lines();
    std::_Exit(1);
}

}  // namespace

void start_window_system(std::ostream& console, const std::function<void()>& build_application) {
    failure_console = &console;
    qt_handler = qInstallMessageHandler(on_qt_message);
    build_application();
    qInstallMessageHandler(qt_handler);
}

}  // namespace quorvel
