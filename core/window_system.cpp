#include "core/window_system.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/console_text.h"
#include "core/program_console.h"

namespace quorvel {

namespace {

std::ostream* failure_console = nullptr;
QtMessageHandler qt_handler = nullptr;

// What Qt says, in its fatal message, when none of the platform plugins could start.
constexpr auto NO_PLATFORM_PLUGIN = "no Qt platform plugin could be initialized";

// A message of Qt's, kept with the context it came with.
struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

// What Qt says while it starts the window system is held until it has started: when it cannot,
// its guesses at the cause are dropped, since the failure line names the cause (Qt 6.5 and later
// say that xcb-cursor0 is needed whenever the X11 plugin fails, even when no display was set).
std::vector<HeldMessage> held_messages;

std::string or_empty(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

const char* or_null(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        held_messages.push_back({type, or_empty(context.file), context.line,
                                 or_empty(context.function), or_empty(context.category), message});
        return;
    }
    // Qt aborts as soon as this returns, so the line is written and the process ended here.
    const std::string cause = message.contains(QLatin1String(NO_PLATFORM_PLUGIN))
                                  ? why_no_window_system()
                                  : message.section(QLatin1Char('\n'), 0, 0).toStdString();
    const std::string line = "⚠ Start-up failed: " + cause;
    print_line(*failure_console, line);
    show_failure_beyond_console(line);
    finish_console_lines();
    std::_Exit(1);
}

}  // namespace

std::string asked_for_window_system_failed(const std::string& needs) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || *platform == '\0') {
        return {};
    }
    return "no display could be opened: the window system " + quote_for_console(platform) +
           " that QT_QPA_PLATFORM asks for could not be started" + needs;
}

void start_window_system(std::ostream& console, const std::function<void()>& build_application) {
    failure_console = &console;
    qt_handler = qInstallMessageHandler(on_qt_message);
    build_application();
    qInstallMessageHandler(qt_handler);
    for (const HeldMessage& m : held_messages) {
        const QMessageLogContext context(or_null(m.file), m.line, or_null(m.function),
                                         or_null(m.category));
        qt_handler(m.type, context, m.text);
    }
    held_messages.clear();
}

}  // namespace quorvel
