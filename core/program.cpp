#include "core/program.h"

#include <cstdlib>
#include <ostream>

#include "base/console.h"
#include "core/interruptible_clock.h"
#include "core/radar.h"

namespace quorvel {

void exit_now(std::ostream& console) {
    print_line(console, EXIT_LINE);
    std::_Exit(0);
}

int run_program(Interrupt& interrupt, PortBackend& backend, Dialogs& dialogs,
                const ViewFactory& make_view, std::ostream& console) {
    const auto end = [&console] { exit_now(console); };
    interrupt.watch_event_loop(end);
    InterruptibleClock clock(interrupt, end);
    Radar radar(backend, dialogs, clock, make_view, console);
    return radar.run([&interrupt] { return interrupt.requested(); });
}

}  // namespace quorvel
