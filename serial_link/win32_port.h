#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "serial_link/line_gatherer.h"
#include "serial_link/port.h"

namespace quorvel {

// A serial port through the Win32 communications API, opened for overlapped I/O so that nothing
// here ever waits for the board. An overlapped WaitCommEvent keeps `received_event()` signalled
// when bytes arrive; whoever waits on that event (the Qt event loop, through the glue in
// win32_port_waker) calls take_in(), which reads what is queued and arms the wait again.
class Win32Port : public Port {
public:
    // How the port asks the driver for its queue and errors: ClearCommError, whose contract
    // allows it to fail with any code. A test puts one in its place that fails.
    using QueueQuery = BOOL(WINAPI*)(HANDLE, LPDWORD, LPCOMSTAT);

    explicit Win32Port(Clock& clock, QueueQuery queue_query = ClearCommError);
    ~Win32Port() override;
    Win32Port(const Win32Port&) = delete;
    Win32Port& operator=(const Win32Port&) = delete;

    // `device` as users know it ("COM3"); opened as \\.\COM3, the form that also reaches COM10
    // and up.
    void open(const std::string& device) override;
    void set_dtr(bool active) override;
    void discard_input() override;
    std::optional<std::string> take_line() override;
    std::optional<double> line_due() const override;
    bool is_open() const override;
    void close() override;

    // A manual-reset event, signalled while bytes may be waiting to be taken in. It lives as long
    // as the port, open or not, and is never signalled while the port is closed.
    HANDLE received_event() const { return received_; }
    // Reads what has arrived into the port's own buffer, without waiting, and arms the wait for
    // more. Never throws: a failure is kept and thrown by the next take_line.
    void take_in();
    // Bytes taken in but not yet gathered into lines; at most MAX_HELD.
    std::size_t bytes_held() const { return held_.size(); }

    // What the port holds that the gatherer has not yet seen. While nobody takes lines (a modal
    // dialog is open) the backlog stays in the driver's queue beyond this, where the driver drops
    // it once full: it is stale by then anyway.
    static constexpr std::size_t MAX_HELD = 64 * 1024;

private:
    void configure();
    void arm_wait();
    void finish_wait();
    void read_queued();
    // Bytes in the driver's input queue, or nothing when ClearCommError failed (kept as failure).
    std::optional<DWORD> bytes_queued();
    void cancel_wait();
    // Closes the handle and forgets what was held; false when CloseHandle failed.
    bool release();
    // The held bytes up to and including the first line feed, or as many as end a line by its
    // length: fed one at a time, the gatherer never holds more than one line.
    std::string take_piece();
    // Whether the held bytes end a line, by a line feed or by their length.
    bool holds_line() const;

    void keep_failure(DWORD code);
    void throw_kept_failure();
    [[noreturn]] void fail(DWORD code);

    // An overlapped call's memory: its OVERLAPPED and what the system writes on completion, in
    // one heap block. The system may write into both until the call ends, so a call that never
    // ends is abandoned with its whole block (and its event), never with part of it.
    struct Operation {
        OVERLAPPED overlapped{};
        // WaitCommEvent's mask of the events that ended the wait.
        DWORD events = 0;
        // ReadFile's buffer.
        std::string bytes;
    };
    // Waits at most `bound` for `operation`, which signals `event`, to end; false when it has
    // not, and the system may still write into it.
    bool wait_for_end(Operation& operation, HANDLE event, DWORD bound);
    // Leaves `operation` and its event to the system, and makes new ones in their place.
    void abandon(std::unique_ptr<Operation>& operation, HANDLE& event);

    Clock& clock_;
    QueueQuery queue_query_;
    std::string device_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE received_ = nullptr;
    HANDLE read_done_ = nullptr;
    std::unique_ptr<Operation> wait_ = std::make_unique<Operation>();
    std::unique_ptr<Operation> read_ = std::make_unique<Operation>();
    bool waiting_ = false;
    std::string held_;
    LineGatherer gatherer_;
    std::optional<DWORD> failure_;
};

}  // namespace quorvel
