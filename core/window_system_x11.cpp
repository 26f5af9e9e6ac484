#include <cstdlib>
#include <string>

#include "base/console_text.h"
#include "core/window_system.h"

namespace quorvel {

namespace {

// An environment variable's value, or nothing when it is unset or empty.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string why_no_window_system() {
    const std::string needs = "; Quorvel needs a desktop session (or an X server)";
    const std::string platform = variable("QT_QPA_PLATFORM");
    if (!platform.empty()) {
        return "no display could be opened: the window system " + quote_for_console(platform) +
               " that QT_QPA_PLATFORM asks for could not be started" + needs;
    }
    const std::string display = variable("DISPLAY");
    if (display.empty()) {
        return "no display could be opened: DISPLAY is not set" + needs;
    }
    return "no display could be opened at DISPLAY=" + quote_for_console(display) + needs;
}

}  // namespace quorvel
