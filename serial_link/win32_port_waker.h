#pragma once

#include <QWinEventNotifier>

#include "serial_link/win32_port.h"

namespace quorvel {

// A Win32Port whose arriving bytes wake the Qt event loop, where the main loop sleeps: the event
// loop watches the port's event, takes the bytes in, and returns to the main loop. Taking them in
// at once also keeps the event from staying signalled, which would spin the loop.
class WakingWin32Port : public Win32Port {
public:
    explicit WakingWin32Port(Clock& clock);

private:
    QWinEventNotifier notifier_;
};

}  // namespace quorvel
