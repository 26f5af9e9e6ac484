#pragma once

#include <QByteArray>

class QWidget;

namespace quorvel {

// Whether a native event, as Qt hands it to `widget`'s nativeEvent, says that the widget's window
// has been destroyed by someone other than Qt: another X client (`xdotool windowclose`, a window
// manager), or whoever sent WM_DESTROY on Windows. Qt's platform plugins pass such an event on
// and do nothing more, so a window or a modal dialog destroyed this way would otherwise go on
// looking open, and a dialog's exec() would never return.
bool destroyed_from_outside(const QWidget& widget, const QByteArray& event_type,
                            const void* message);

}  // namespace quorvel
