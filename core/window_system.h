#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace quorvel {

// Runs `build_application`, the construction of the QApplication. When Qt cannot start its window
// system (no display to open, an unknown QT_QPA_PLATFORM, a missing platform plugin) it ends the
// process with abort() and no exception to catch; here it ends with "⚠ Start-up failed: …" on
// `console`, naming the cause, and status 1 instead. Qt's own warnings from the start still go to
// standard error once it has started, and are dropped when it could not.
void start_window_system(std::ostream& console, const std::function<void()>& build_application);

// Why Qt could not start the window system, in the user's words; one file per window system,
// and a portable one for a system without a file of its own.
std::string why_no_window_system();

// The cause when QT_QPA_PLATFORM, which every Qt reads, asks for a window system that could not
// be started; empty when it asks for none. `needs` ends the cause.
std::string asked_for_window_system_failed(const std::string& needs);

}  // namespace quorvel
