#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

#include "serial_link/serial_link.h"
#include "view/display.h"

namespace quorvel {

// Builds the window, given the port button's action; the program's one view or a test's fake.
using ViewFactory = std::function<std::unique_ptr<Display>(std::function<void()> on_select)>;

// The start-up steps up to the window: lists the ports, opens a lone port before any window
// exists (so its DTR pulse and waits delay the window), then builds the view with select_port
// as the button's action. Returns the view.
std::unique_ptr<Display> start_up(SerialLink& link, const ViewFactory& make_view,
                                  std::ostream& console);

}  // namespace quorvel
