#pragma once

#include <windows.h>

#include <string>

#include "serial_link/port.h"

namespace quorvel {

// Whether a port was being opened or was already open when the system refused: the same code
// can mean another program holds the port, or that the device went away.
enum class PortStage { opening, open };

// The one place where Windows' serial errors become words: "{device}: {reason}", where the reason
// is the system's own message, with our words and a hint where the user can act on it.
PortError win32_port_error(const std::string& device, DWORD code, PortStage stage);

// A failure that USB serial drivers are known to give once the device answers no more
// (unplugged, or its driver gone), which is worded as a disconnection. Any failure of an open
// port closes it, named so or not.
bool device_gone(DWORD code);

// The system's message for `code` in UTF-8, without the trailing full stop and line end.
std::string system_message(DWORD code);

}  // namespace quorvel
