#include "serial_link/win32_port_waker.h"

namespace quorvel {

WakingWin32Port::WakingWin32Port(Clock& clock) : Win32Port(clock), notifier_(received_event()) {
    QObject::connect(&notifier_, &QWinEventNotifier::activated, &notifier_, [this] { take_in(); });
}

}  // namespace quorvel
