#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>

namespace quorvel {

// Console text handed to a thread of its own, which writes it with `write`, in order. Whoever
// pushes never waits for the console: a console that holds its output (Windows' QuickEdit mode
// while the user selects text) holds only that thread, never the window's. While it is held the
// text waits in memory, up to `capacity` bytes; text beyond that is dropped, as it is stale by the
// time anyone could read it.
class ConsoleQueue {
public:
    using Writer = std::function<void(std::string_view)>;
    static constexpr std::size_t DEFAULT_CAPACITY = 256 * 1024;

    explicit ConsoleQueue(Writer write, std::size_t capacity = DEFAULT_CAPACITY);
    // Waits for the text pushed so far, at most FINISH_BOUND, then ends the writer; a writer that
    // is still held is left to end with the process.
    ~ConsoleQueue();
    ConsoleQueue(const ConsoleQueue&) = delete;
    ConsoleQueue& operator=(const ConsoleQueue&) = delete;

    void push(std::string_view text);
    // Waits at most `bound` until everything pushed so far is written; false when it was not.
    bool finish(std::chrono::milliseconds bound);
    // Bytes dropped because the queue was full.
    std::size_t dropped() const;

    static constexpr std::chrono::milliseconds FINISH_BOUND{2000};

private:
    struct Backlog;
    std::shared_ptr<Backlog> backlog_;
    std::thread writer_;
};

// A stream buffer that pushes whole lines into a ConsoleQueue whenever the stream is flushed, so
// that a UTF-8 character is never split between two writes.
class ConsoleQueueBuffer : public std::streambuf {
public:
    explicit ConsoleQueueBuffer(ConsoleQueue& queue) : queue_(queue) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    ConsoleQueue& queue_;
    std::string pending_;
};

}  // namespace quorvel
