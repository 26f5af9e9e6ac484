#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quorvel {

// The signals that ask the program to end: Ctrl+C (SIGINT), a plain `kill` or `timeout`
// (SIGTERM), and the terminal closing (SIGHUP); all three end it the same way. The handler only
// sets a flag and writes a byte to a pipe: the pipe is what lets an event loop or a wait that
// sleeps on file descriptors wake up at once. One at a time per process.
class Interrupt {
public:
    // Installs the handler, and has writes to a closed pipe or terminal fail rather than end the
    // program, so that the exit line can be attempted wherever the console has gone. Throws
    // std::system_error when it cannot. The previous dispositions come back on destruction.
    Interrupt();
    ~Interrupt();
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    bool requested() const;
    // Readable once one of the signals has come; drained only by the event-loop watch.
    int fd() const;

    // Wakes Qt's event loop on the signal (needs the application object, which must outlive this
    // Interrupt). Where the main loop would see the flag, after a pump, nothing else happens;
    // inside a nested event loop (a modal box or the port prompt) the main loop is out of reach,
    // so `in_nested_loop` runs there.
    void watch_event_loop(std::function<void()> in_nested_loop);

private:
    void on_activated();

    int read_fd_ = -1;
    int write_fd_ = -1;
    std::function<void()> in_nested_loop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quorvel
