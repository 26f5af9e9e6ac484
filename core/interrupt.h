#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quorvel {

// Ctrl+C. The handler only sets a flag and writes a byte to a pipe: the pipe is what lets an
// event loop or a wait that sleeps on file descriptors wake up at once. One at a time per process.
class Interrupt {
public:
    // Installs the SIGINT handler; the previous one comes back on destruction.
    Interrupt();
    ~Interrupt();
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    bool requested() const;
    // Readable once Ctrl+C has been pressed; drained only by the event-loop watch.
    int fd() const;

    // Wakes Qt's event loop on Ctrl+C (needs the application object). Where the main loop
    // would see the flag, after a pump, nothing else happens; inside a nested event loop (a modal
    // box or the port prompt) the main loop is out of reach, so `in_nested_loop` runs there.
    void watch_event_loop(std::function<void()> in_nested_loop);

private:
    void on_activated();

    int read_fd_ = -1;
    int write_fd_ = -1;
    std::function<void()> in_nested_loop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quorvel
