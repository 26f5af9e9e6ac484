#include "core/interrupt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cmath>

#include "base/clock.h"

namespace quorvel {

void Interrupt::on_woken() {
    // Its caller sees the flag as soon as the pause ends, and ends the program there: the pause is
    // not a dialog that has to be cut short from inside.
    if (pause_ != nullptr) {
        pause_->quit();
        return;
    }
    // The main loop pumps with processEvents, which runs no loop of its own; a level above zero
    // means a dialog's exec() is running on top of it.
    if (QThread::currentThread()->loopLevel() > 0 && in_nested_loop_) {
        in_nested_loop_();
    }
}

void Interrupt::wait_handling_events(double seconds) {
    if (!notifier_ || QCoreApplication::instance() == nullptr || pause_ != nullptr) {
        wait(seconds);
        return;
    }
    QEventLoop pause;
    QTimer end;
    end.setSingleShot(true);
    // A coarse timer may end the pause up to 5 % late: 150 ms more of the board's 3 s boot.
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &pause, &QEventLoop::quit);
    pause_ = &pause;
    const double deadline = monotonic_seconds() + seconds;
    for (double left = seconds; left > 0 && !requested(); left = deadline - monotonic_seconds()) {
        // Rounded up: the pause lasts at least as long as asked.
        end.start(std::chrono::milliseconds(static_cast<long>(std::ceil(left * 1000))));
        // The window system's events and the watch's wake-up, but neither the user's input (Qt
        // holds it, a close request included, and delivers it to the next pump) nor anything
        // that only the main loop's pumps start: the caller is held here, so no line is taken
        // and no frame drawn until the pause ends.
        pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
    pause_ = nullptr;
}

}  // namespace quorvel
