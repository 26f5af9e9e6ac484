#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

#include "base/clock.h"
#include "base/dialogs.h"
#include "core/radar_loop.h"
#include "core/start_up.h"
#include "serial_link/port.h"
#include "serial_link/serial_link.h"
#include "view/display.h"

namespace quorvel {

// The exit line, printed however the program ends: Ctrl+C or the window closed.
inline constexpr const char* EXIT_LINE = "\n🛑 Exit";

// The program's long-lived objects, built in start-up order by the constructor: the serial link
// (and, with one port, its connection), the view, the tables; then the running line is printed.
// Any PortBackend, Dialogs, Clock and view will do, so a demo or a test can run the real program.
class Radar {
public:
    Radar(PortBackend& backend, Dialogs& dialogs, Clock& clock, const ViewFactory& make_view,
          std::ostream& console);

    // The main loop, until `stop_requested` returns true or the window is closed; then prints the
    // exit line. Returns the program's exit status.
    int run(const std::function<bool()>& stop_requested);

    SerialLink& link() { return link_; }
    Display& view() { return *view_; }
    const RadarLoop& loop() const { return loop_; }

private:
    std::ostream& console_;
    SerialLink link_;
    std::unique_ptr<Display> view_;
    RadarLoop loop_;
};

}  // namespace quorvel
