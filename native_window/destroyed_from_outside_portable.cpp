#include "native_window/destroyed_from_outside.h"

namespace quorvel {

// A window system without a file of its own hands over no native event that this code can read,
// so no destruction is seen here: such a window is left to Qt's platform plugin, as Qt leaves
// it, until the system's own file says otherwise.
bool destroyed_from_outside(const QWidget&, const QByteArray&, const void*) {
    return false;
}

}  // namespace quorvel
