#include <windows.h>

#include <QWidget>

#include "native_window/destroyed_from_outside.h"

namespace quorvel {

bool destroyed_from_outside(const QWidget& widget, const QByteArray& event_type,
                            const void* message) {
    if (event_type != "windows_generic_MSG") {
        return false;
    }
    const auto* msg = static_cast<const MSG*>(message);
    // Qt's Windows plugin passes on the WM_DESTROY of a DestroyWindow() of its own too, while the
    // widget is being destroyed; the widget has stopped counting itself as created by then.
    return msg->message == WM_DESTROY && widget.testAttribute(Qt::WA_WState_Created) &&
           msg->hwnd == reinterpret_cast<HWND>(widget.internalWinId());
}

}  // namespace quorvel
