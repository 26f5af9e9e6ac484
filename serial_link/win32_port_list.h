#pragma once

#include "serial_link/port_entry.h"

namespace quorvel {

// The COM ports that SetupAPI knows, with their friendly names ("USB-SERIAL CH340 (COM3)"),
// then those that only the SERIALCOMM registry key lists (Wine's, some virtual ports'), each by
// the name users know ("COM3").
PortList list_com_ports();

// `more` after `known`, leaving out the devices that `known` lists already.
PortList merge_port_lists(PortList known, const PortList& more);

}  // namespace quorvel
