#include <xcb/xcb.h>

#include <QWidget>

#include "native_window/destroyed_from_outside.h"

namespace quorvel {

bool destroyed_from_outside(const QWidget& widget, const QByteArray& event_type,
                            const void* message) {
    if (event_type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only says that another client sent the event.
    constexpr int SENT_BY_A_CLIENT = 0x80;
    // Qt's xcb plugin stops listening to a window before it destroys it, so the notice of a
    // destruction of its own never reaches the widget: one that does came from outside.
    return (event->response_type & ~SENT_BY_A_CLIENT) == XCB_DESTROY_NOTIFY &&
           static_cast<const xcb_destroy_notify_event_t*>(message)->window ==
               widget.internalWinId();
}

}  // namespace quorvel
