#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QEventLoop;
class QObject;

namespace quorvel {

// What asks the program to end from outside: Ctrl+C in its console, and the other polite ways
// that the platform has of ending a console program (SIGTERM from a plain `kill` or `timeout` and
// SIGHUP from a closing terminal on POSIX; Ctrl+Break and the console window being closed on
// Windows). All of them end it the same way. The handler only sets a flag and signals a wake-up
// that an event loop or a wait can sleep on, so that either wakes at once. One at a time per
// process.
class Interrupt {
public:
    // Installs the platform's handler; throws std::system_error when it cannot. What it replaced
    // comes back on destruction.
    Interrupt();
    ~Interrupt();
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    bool requested() const;

    // Sleeps for `seconds`, or until the interrupt comes if that is sooner; returns at once when
    // it has come already.
    void wait(double seconds) const;

    // The same pause, during which the window system's events go on being handled: the window
    // repaints what it shows, answers the window manager's pings and Windows' messages, and can be
    // moved. The user's input (keys, clicks, closing the window: Qt counts a close request as
    // input) is held for the first pump that takes it, so that nothing the user does can run
    // while the caller stands in the middle of its work. Needs the event-loop watch, which wakes
    // it on the interrupt; without it this is wait().
    void wait_handling_events(double seconds);

    // The wake-up that the handler signals: the read end of a pipe on POSIX, an event's HANDLE on
    // Windows. It stays signalled until the event-loop watch clears it.
    std::intptr_t native_handle() const;

    // Wakes Qt's event loop on the interrupt (needs the application object, which must outlive
    // this Interrupt). Where the main loop would see the flag, after a pump, nothing else happens;
    // inside a nested event loop (a modal box or the port prompt) the main loop is out of reach,
    // so `in_nested_loop` runs there.
    void watch_event_loop(std::function<void()> in_nested_loop);

private:
    // The platform's watch calls it once it has cleared the wake-up.
    void on_woken();

    // The platform's own handles.
    struct Wake;
    std::unique_ptr<Wake> wake_;
    std::function<void()> in_nested_loop_;
    std::unique_ptr<QObject> notifier_;
    // The event loop of the pause under way, which the interrupt ends rather than the program.
    QEventLoop* pause_ = nullptr;
};

}  // namespace quorvel
