#include "core/window_system.h"

namespace quorvel {

// Windows always has a desktop: what fails there is Qt's own platform plugin.
std::string why_no_window_system() {
    return "the window could not be opened: Qt's Windows platform plugin "
           "(platforms\\qwindows.dll beside quorvel.exe) is missing or damaged; reinstall Quorvel";
}

}  // namespace quorvel
