#include "core/radar.h"

#include <ostream>

#include "base/console.h"

namespace quorvel {

Radar::Radar(PortBackend& backend, Dialogs& dialogs, Clock& clock, const ViewFactory& make_view,
             std::ostream& console)
    : console_(console),
      link_(backend, clock, dialogs, console),
      view_(start_up(link_, make_view, console)),
      loop_(link_, *view_, clock, console) {
    print_line(console_, "\n📡 Running… Ctrl+C to stop\n");
}

int Radar::run(const std::function<bool()>& stop_requested) {
    loop_.run(stop_requested);
    print_line(console_, EXIT_LINE);
    return 0;
}

}  // namespace quorvel
