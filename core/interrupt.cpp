#include "core/interrupt.h"

#include <QObject>
#include <QThread>

namespace quorvel {

void Interrupt::on_woken() {
    // The main loop pumps with processEvents, which runs no loop of its own; a level above zero
    // means a dialog's exec() is running on top of it.
    if (QThread::currentThread()->loopLevel() > 0 && in_nested_loop_) {
        in_nested_loop_();
    }
}

}  // namespace quorvel
