#include <string>

#include "core/window_system.h"

namespace quorvel {

// A window system without a file of its own: the cause that every Qt shares, or Qt's own verdict,
// with no guess at what that system would have needed.
std::string why_no_window_system() {
    const std::string needs = "; Quorvel needs a desktop session";
    if (std::string asked = asked_for_window_system_failed(needs); !asked.empty()) {
        return asked;
    }
    return "no display could be opened: none of Qt's window systems could be started" + needs;
}

}  // namespace quorvel
