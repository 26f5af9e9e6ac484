#include "serial_link/win32_port.h"

#include <algorithm>
#include <utility>

#include "serial_link/win32_port_error.h"
#include "serial_link/win32_text.h"

namespace quorvel {

namespace {

// Wine 8 (ntdll's serial code): a WaitCommEvent issued right after the previous one completed
// may fail at once with ERROR_OPERATION_ABORTED; issued again, it waits as it should.
constexpr int WAIT_ATTEMPTS = 4;

// How long closing the port waits for a cancelled WaitCommEvent to end, and a read for a
// cancelled ReadFile.
constexpr DWORD CANCEL_MS = 1000;

// How long a read may take. Under the time-outs set on open, ReadFile returns at once with what
// is queued; this bounds what a driver that ignores them can cost the window's thread, on which
// reads run.
constexpr DWORD READ_MS = 200;

HANDLE new_manual_reset_event() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        throw PortError("cannot create an event: " + system_message(GetLastError()));
    }
    return event;
}

}  // namespace

Win32Port::Win32Port(QueueQuery queue_query)
    : queue_query_(queue_query), arrival_(new_manual_reset_event()) {
    try {
        read_done_ = new_manual_reset_event();
    } catch (...) {
        CloseHandle(arrival_);
        throw;
    }
}

Win32Port::~Win32Port() {
    try {
        close();
    } catch (const PortError&) {
        // Destroying a port only releases it; nobody is left to tell.
    }
    CloseHandle(read_done_);
    CloseHandle(arrival_);
}

void Win32Port::open(const std::string& device) {
    if (is_open()) {
        close();
    }
    device_ = device;
    deferred_failure_.reset();
    buffer_.clear();
    const std::wstring path = L"\\\\.\\" + to_wide(device);
    // The program never writes to the board, but asks for write access all the same: Wine 8
    // (ntdll's serial WaitCommEvent) ends every wait on a read-only handle with
    // ERROR_OPERATION_ABORTED, as it looks at the port through a read-write descriptor.
    handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw win32_port_error(device_, GetLastError(), PortStage::opening);
    }
    configure();
    arm_wait();
}

void Win32Port::configure() {
    DCB settings{};
    settings.DCBlength = sizeof settings;
    COMMTIMEOUTS timeouts{};
    // With these, a read returns at once with what is queued, even nothing.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    bool ok = GetCommState(handle_, &settings) != 0;
    if (ok) {
        settings.BaudRate = CBR_9600;
        settings.ByteSize = 8;
        settings.Parity = NOPARITY;
        settings.StopBits = ONESTOPBIT;
        settings.fBinary = TRUE;
        settings.fParity = FALSE;
        settings.fOutxCtsFlow = FALSE;
        settings.fOutxDsrFlow = FALSE;
        settings.fDsrSensitivity = FALSE;
        settings.fOutX = FALSE;
        settings.fInX = FALSE;
        settings.fErrorChar = FALSE;
        settings.fNull = FALSE;
        settings.fDtrControl = DTR_CONTROL_ENABLE;
        settings.fRtsControl = RTS_CONTROL_ENABLE;
        // A framing error from a board at the wrong speed must not stop every later read.
        settings.fAbortOnError = FALSE;
        ok = SetCommState(handle_, &settings) && SetCommTimeouts(handle_, &timeouts) &&
             SetCommMask(handle_, EV_RXCHAR);
    }
    if (!ok) {
        const DWORD code = GetLastError();
        CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        throw win32_port_error(device_, code, PortStage::opening);
    }
}

void Win32Port::set_dtr(bool active) {
    if (!is_open()) {
        throw PortError(device_ + ": not open");
    }
    if (!EscapeCommFunction(handle_, active ? SETDTR : CLRDTR)) {
        fail(GetLastError());
    }
}

void Win32Port::discard_input() {
    if (!is_open()) {
        throw PortError(device_ + ": not open");
    }
    if (!PurgeComm(handle_, PURGE_RXCLEAR)) {
        fail(GetLastError());
    }
    buffer_.clear();
}

std::string Win32Port::read_available() {
    if (!is_open()) {
        return {};
    }
    fill_buffer();
    // What the buffer holds came before a failure met meanwhile: the failure waits its turn.
    if (buffer_.empty()) {
        throw_deferred_failure();
    }
    std::string bytes = std::exchange(buffer_, {});
    if (!waiting_) {
        // The buffer was full, so nothing watched for more; now there is room.
        arm_wait();
    }
    return bytes;
}

bool Win32Port::is_open() const {
    return handle_ != INVALID_HANDLE_VALUE;
}

void Win32Port::close() {
    if (!is_open()) {
        return;
    }
    if (!release()) {
        throw win32_port_error(device_, GetLastError(), PortStage::open);
    }
}

bool Win32Port::release() {
    cancel_wait();
    buffer_.clear();
    deferred_failure_.reset();
    return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
}

void Win32Port::fill_buffer() {
    if (!is_open() || deferred_failure_) {
        // Nothing to read until the failure is reported; and neither a wait that ended
        // meanwhile nor one abandoned on closing may leave the event firing.
        ResetEvent(arrival_);
        return;
    }
    finish_wait();
    read_queued();
    if (!waiting_ && !deferred_failure_ && buffer_.size() < MAX_BUFFERED) {
        arm_wait();
    }
}

void Win32Port::arm_wait() {
    for (int attempt = 0; attempt < WAIT_ATTEMPTS && !waiting_; ++attempt) {
        ResetEvent(arrival_);
        wait_->overlapped = OVERLAPPED{};
        wait_->overlapped.hEvent = arrival_;
        if (WaitCommEvent(handle_, &wait_->events, &wait_->overlapped)) {
            // Done at once: let the next fill_buffer collect it like any other completion.
            waiting_ = true;
            SetEvent(arrival_);
            return;
        }
        const DWORD code = GetLastError();
        if (code == ERROR_IO_PENDING) {
            waiting_ = true;
        } else if (code != ERROR_OPERATION_ABORTED || attempt + 1 == WAIT_ATTEMPTS) {
            defer_failure(code);
            return;
        }
    }
    // Bytes that came after the last read but before the wait began need not count as a new
    // event: have whoever watches come back for them.
    if (const std::optional<DWORD> queued = bytes_queued(); queued && *queued > 0) {
        SetEvent(arrival_);
    }
}

void Win32Port::finish_wait() {
    if (!waiting_) {
        return;
    }
    // Reset before asking, so that a completion after the answer signals the event afresh.
    ResetEvent(arrival_);
    DWORD unused = 0;
    if (GetOverlappedResult(handle_, &wait_->overlapped, &unused, FALSE)) {
        waiting_ = false;
        return;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_IO_INCOMPLETE) {
        return;
    }
    waiting_ = false;
    // Wine 8: a wait may end with ERROR_OPERATION_ABORTED for no reason of ours; arm it again.
    if (code != ERROR_OPERATION_ABORTED) {
        defer_failure(code);
    }
}

void Win32Port::read_queued() {
    const std::optional<DWORD> queued = bytes_queued();
    if (!queued || *queued == 0 || buffer_.size() >= MAX_BUFFERED) {
        return;
    }
    const DWORD wanted =
        static_cast<DWORD>(std::min<std::size_t>(*queued, MAX_BUFFERED - buffer_.size()));
    read_->overlapped = OVERLAPPED{};
    read_->overlapped.hEvent = read_done_;
    read_->bytes.resize(wanted);
    if (!ReadFile(handle_, read_->bytes.data(), wanted, nullptr, &read_->overlapped)) {
        const DWORD code = GetLastError();
        if (code != ERROR_IO_PENDING) {
            if (code != ERROR_OPERATION_ABORTED) {
                defer_failure(code);
            }
            return;
        }
        if (!wait_for_end(*read_, read_done_, READ_MS)) {
            // A port that keeps a read pending past its time-outs is not one to read from.
            // CancelIoEx asks the driver to end the read, which it may do later still.
            CancelIoEx(handle_, &read_->overlapped);
            if (!wait_for_end(*read_, read_done_, CANCEL_MS)) {
                abandon(read_, read_done_);
            }
            defer_failure(WAIT_TIMEOUT);
            return;
        }
    }
    // Ended by now: GetOverlappedResult only collects the count, without waiting.
    DWORD got = 0;
    if (!GetOverlappedResult(handle_, &read_->overlapped, &got, FALSE)) {
        if (const DWORD code = GetLastError(); code != ERROR_OPERATION_ABORTED) {
            defer_failure(code);
        }
        return;
    }
    buffer_.append(read_->bytes.data(), got);
}

bool Win32Port::wait_for_end(Operation& operation, HANDLE event, DWORD bound) {
    return HasOverlappedIoCompleted(&operation.overlapped) ||
           WaitForSingleObject(event, bound) == WAIT_OBJECT_0;
}

void Win32Port::abandon(std::unique_ptr<Operation>& operation, HANDLE& event) {
    static_cast<void>(operation.release());
    operation = std::make_unique<Operation>();
    // The system may still signal the old event, which the port's next call must not take for
    // its own end. arrival_ stays: the event loop watches it, and a stray signal costs one read.
    // Without a new event the old one serves on: the port is failing and about to close anyway.
    if (event != arrival_) {
        if (HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, nullptr); fresh != nullptr) {
            event = fresh;
        }
    }
}

std::optional<DWORD> Win32Port::bytes_queued() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!queue_query_(handle_, &errors, &status)) {
        defer_failure(GetLastError());
        return std::nullopt;
    }
    return status.cbInQue;
}

void Win32Port::cancel_wait() {
    if (!waiting_) {
        return;
    }
    waiting_ = false;
    // Changing the event mask ends a pending WaitCommEvent, as SetCommMask's contract says. Wine 8
    // has CancelIoEx fail on one with ERROR_NOT_FOUND, so that is only for a device gone.
    if (!SetCommMask(handle_, 0)) {
        CancelIoEx(handle_, &wait_->overlapped);
    }
    ResetEvent(arrival_);
    if (!HasOverlappedIoCompleted(&wait_->overlapped) &&
        WaitForSingleObject(arrival_, CANCEL_MS) != WAIT_OBJECT_0) {
        // Never ended: the system may still write into the block, so it is left to it.
        abandon(wait_, arrival_);
    }
    ResetEvent(arrival_);
}

void Win32Port::defer_failure(DWORD code) {
    if (!deferred_failure_) {
        deferred_failure_ = code;
    }
}

void Win32Port::throw_deferred_failure() {
    if (deferred_failure_) {
        fail(*std::exchange(deferred_failure_, std::nullopt));
    }
}

void Win32Port::fail(DWORD code) {
    const PortError error = win32_port_error(device_, code, PortStage::open);
    // Left open, a failed port would fail every pass; closed, it is reported once. Microsoft
    // documents that these calls fail with a code, not which codes a driver uses once its device
    // is gone, so whatever the code, the port is not trusted to recover.
    release();
    throw error;
}

}  // namespace quorvel
