#include "core/start_up.h"

#include <utility>

#include "base/console.h"
#include "serial_link/port_chooser.h"

namespace quorvel {

std::unique_ptr<Display> start_up(SerialLink& link, const ViewFactory& make_view,
                                  std::ostream& console) {
    const PortList ports = link.list_ports();
    if (ports.size() == 1) {
        link.open_serial(ports.front().device);
    } else if (ports.size() > 1) {
        print_line(console, "⚠ Multiple ports — use SELECT PORT button");
    } else {
        print_line(console,
                   "⚠ No serial ports found — connect the board, then use SELECT PORT button");
    }
    return make_view([&link] { select_port(link); });
}

}  // namespace quorvel
