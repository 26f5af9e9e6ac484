#include "core/program.h"

#include <cstdlib>
#include <exception>
#include <ostream>
#include <string>

#include "base/console.h"
#include "core/interruptible_clock.h"
#include "core/program_console.h"
#include "core/radar.h"

namespace quorvel {

void exit_now(std::ostream& console) {
    print_line(console, EXIT_LINE);
    finish_console_lines();
    std::_Exit(0);
}

int run_guarded(std::ostream& console, const std::function<int()>& program) {
    std::string failure;
    try {
        return program();
    } catch (const std::exception& e) {
        failure = std::string("⚠ Start-up failed: ") + e.what();
    } catch (...) {
        failure = "⚠ Start-up failed: unknown error";
    }
    print_line(console, failure);
    keep_failure_in_sight(failure);
    return 1;
}

int run_program(Interrupt& interrupt, PortBackend& backend, Dialogs& dialogs,
                const ViewFactory& make_view, std::ostream& console) {
    const auto end = [&console] { exit_now(console); };
    interrupt.watch_event_loop(end);
    InterruptibleClock clock(interrupt, end);
    Radar radar(backend, dialogs, clock, make_view, console);
    // The window destroyed from outside while the port prompt or a box is up: the main loop would
    // see it only once the dialog is answered, so it ends the program there and then, as Ctrl+C
    // does.
    radar.view().on_closed_in_nested_loop(end);
    return radar.run([&interrupt] { return interrupt.requested(); });
}

}  // namespace quorvel
