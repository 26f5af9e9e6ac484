#include <windows.h>

#include <QWinEventNotifier>
#include <atomic>
#include <cmath>
#include <system_error>

#include "base/clock.h"
#include "core/interrupt.h"

namespace quorvel {
namespace {

std::atomic<bool> interrupted{false};
// Windows runs the handler on a thread of its own.
std::atomic<HANDLE> wake_event{nullptr};

void raise_interrupt() {
    interrupted = true;
    if (HANDLE event = wake_event.load()) {
        ::SetEvent(event);
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            raise_interrupt();
            return TRUE;
        case CTRL_CLOSE_EVENT:
            raise_interrupt();
            // Windows ends the process as soon as this handler returns, and a few seconds after the
            // console closed if it never does. Until then the main thread prints the exit line and
            // ends the process itself, which ends this thread with it.
            ::Sleep(INFINITE);
            return TRUE;
        default:
            // Log-off and shut-down never arrive here: a process that loads user32 (Qt does) counts
            // as a Windows application, and Windows sends it WM_QUERYENDSESSION and WM_ENDSESSION
            // at its windows instead. Anything else is not ours to handle.
            return FALSE;
    }
}

std::system_error last_error(const char* what) {
    return {static_cast<int>(::GetLastError()), std::system_category(), what};
}

}  // namespace

struct Interrupt::Wake {
    HANDLE event = nullptr;
};

Interrupt::Interrupt() : wake_(std::make_unique<Wake>()) {
    // Manual reset: the waits and the event-loop watch each see it, whichever looks first; only
    // the watch clears it.
    wake_->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (wake_->event == nullptr) {
        throw last_error("event for Ctrl+C");
    }
    interrupted = false;
    wake_event = wake_->event;
    if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
        const std::system_error error = last_error("handling Ctrl+C");
        wake_event = nullptr;
        ::CloseHandle(wake_->event);
        throw error;
    }
}

Interrupt::~Interrupt() {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    notifier_.reset();
    wake_event = nullptr;
    ::CloseHandle(wake_->event);
}

bool Interrupt::requested() const {
    return interrupted;
}

void Interrupt::wait(double seconds) const {
    const double deadline = monotonic_seconds() + seconds;
    for (double left = seconds; left > 0 && !requested(); left = deadline - monotonic_seconds()) {
        const auto ms = static_cast<DWORD>(std::ceil(left * 1000));
        if (::WaitForSingleObject(wake_->event, ms) == WAIT_FAILED) {
            // Not expected of a valid handle; the pause still lasts as long as asked.
            ::Sleep(ms);
        }
    }
}

std::intptr_t Interrupt::native_handle() const {
    return reinterpret_cast<std::intptr_t>(wake_->event);
}

void Interrupt::watch_event_loop(std::function<void()> in_nested_loop) {
    in_nested_loop_ = std::move(in_nested_loop);
    auto notifier = std::make_unique<QWinEventNotifier>(wake_->event);
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, notifier.get(), [this] {
        // Cleared so that the notifier does not fire again and again; the flag stays set.
        ::ResetEvent(wake_->event);
        on_woken();
    });
    notifier_ = std::move(notifier);
}

}  // namespace quorvel
