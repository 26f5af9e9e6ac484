#include <cstdlib>
#include <string>

#include "base/console_text.h"
#include "core/window_system.h"

namespace quorvel {

std::string why_no_window_system() {
    const std::string needs = "; Quorvel needs a desktop session (or an X server)";
    if (std::string asked = asked_for_window_system_failed(needs); !asked.empty()) {
        return asked;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return "no display could be opened: DISPLAY is not set" + needs;
    }
    return "no display could be opened at DISPLAY=" + quote_for_console(display) + needs;
}

}  // namespace quorvel
