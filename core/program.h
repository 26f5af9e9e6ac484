#pragma once

#include <functional>
#include <iosfwd>

#include "base/dialogs.h"
#include "core/interrupt.h"
#include "core/start_up.h"
#include "serial_link/port.h"

namespace quorvel {

// Ends the process at once with status 0 after the exit line, from wherever Ctrl+C finds it (a
// pause of the open sequence, a modal box or prompt), where unwinding to the main loop is not
// possible. The port is released as the process ends.
[[noreturn]] void exit_now(std::ostream& console);

// Runs `program` and returns its exit status. A failure that escapes it, one thrown outside the
// places where the program catches and reports failures (building the Interrupt or the window,
// listing the ports), ends it with one line that names the failure and status 1, rather than
// through std::terminate.
int run_guarded(std::ostream& console, const std::function<int()>& program);

// The whole program on top of an application object and an installed Interrupt (install it
// before anything else, so that Ctrl+C is caught from the very start): start-up with `backend`,
// `dialogs` and `make_view`, then the main loop until a signal ends it or the window is closed.
// Returns the exit status.
int run_program(Interrupt& interrupt, PortBackend& backend, Dialogs& dialogs,
                const ViewFactory& make_view, std::ostream& console);

}  // namespace quorvel
