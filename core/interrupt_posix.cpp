#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <string>
#include <system_error>

#include "base/clock.h"
#include "core/interrupt.h"

namespace quorvel {
namespace {

struct EndingSignal {
    int number;
    const char* name;
};
constexpr std::array ENDING_SIGNALS{EndingSignal{SIGINT, "SIGINT"},
                                    EndingSignal{SIGTERM, "SIGTERM"},
                                    EndingSignal{SIGHUP, "SIGHUP"}};

volatile std::sig_atomic_t interrupted = 0;
// Read inside the handler, which may run between any two instructions of the thread that
// changes it: only a lock-free atomic is safe there.
std::atomic<int> signal_write_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, ENDING_SIGNALS.size()> previous_actions{};
struct sigaction previous_sigpipe = {};

void on_ending_signal(int) {
    // The handler may interrupt code that is about to read errno.
    const int saved_errno = errno;
    interrupted = 1;
    const int fd = signal_write_fd.load();
    if (fd >= 0) {
        const char byte = 1;
        // Nothing to do on failure: the pipe only fails when full, and then it is readable already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

void install(int signal, const char* name, const struct sigaction& action,
             struct sigaction* previous) {
    if (::sigaction(signal, &action, previous) != 0) {
        throw std::system_error(errno, std::generic_category(), std::string("handling ") + name);
    }
}

// Puts back every disposition that was replaced, in reverse order.
void restore(std::size_t installed) {
    while (installed > 0) {
        --installed;
        ::sigaction(ENDING_SIGNALS[installed].number, &previous_actions[installed], nullptr);
    }
}

// Both ends are kept from the programs that the process starts, and neither blocks: the handler
// must never wait on a full pipe, nor the drain on an empty one. macOS has no pipe2(), which
// would set both with the pipe: fcntl() sets them on POSIX's pipe() instead.
std::array<int, 2> open_wake_pipe() {
    std::array<int, 2> fds{};
    if (::pipe(fds.data()) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe for Ctrl+C");
    }
    for (const int fd : fds) {
        const int status_flags = ::fcntl(fd, F_GETFL);
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || status_flags < 0 ||
            ::fcntl(fd, F_SETFL, status_flags | O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            throw std::system_error(error, std::generic_category(), "pipe for Ctrl+C");
        }
    }
    return fds;
}

}  // namespace

struct Interrupt::Wake {
    int read_fd = -1;
    int write_fd = -1;
};

// Also has writes to a closed pipe or terminal fail rather than end the program, so that the exit
// line can be attempted wherever the console has gone.
Interrupt::Interrupt() : wake_(std::make_unique<Wake>()) {
    const std::array<int, 2> fds = open_wake_pipe();
    wake_->read_fd = fds[0];
    wake_->write_fd = fds[1];
    interrupted = 0;
    signal_write_fd = wake_->write_fd;

    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the port's reads and the event loop's polls from failing with EINTR;
    // the pipe wakes whoever sleeps.
    action.sa_flags = SA_RESTART;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    std::size_t installed = 0;
    try {
        for (; installed < ENDING_SIGNALS.size(); ++installed) {
            const EndingSignal& ending = ENDING_SIGNALS[installed];
            install(ending.number, ending.name, action, &previous_actions[installed]);
        }
        install(SIGPIPE, "SIGPIPE", ignore, &previous_sigpipe);
    } catch (...) {
        restore(installed);
        signal_write_fd = -1;
        ::close(wake_->read_fd);
        ::close(wake_->write_fd);
        throw;
    }
}

Interrupt::~Interrupt() {
    ::sigaction(SIGPIPE, &previous_sigpipe, nullptr);
    restore(ENDING_SIGNALS.size());
    notifier_.reset();
    signal_write_fd = -1;
    ::close(wake_->read_fd);
    ::close(wake_->write_fd);
}

bool Interrupt::requested() const {
    return interrupted != 0;
}

void Interrupt::wait(double seconds) const {
    const double deadline = monotonic_seconds() + seconds;
    for (double left = seconds; left > 0 && !requested(); left = deadline - monotonic_seconds()) {
        pollfd pipe{wake_->read_fd, POLLIN, 0};
        ::poll(&pipe, 1, static_cast<int>(std::ceil(left * 1000)));
    }
}

std::intptr_t Interrupt::native_handle() const {
    return wake_->read_fd;
}

void Interrupt::watch_event_loop(std::function<void()> in_nested_loop) {
    in_nested_loop_ = std::move(in_nested_loop);
    auto notifier = std::make_unique<QSocketNotifier>(wake_->read_fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
        // Drained so that the notifier does not fire again and again; the flag stays set.
        std::array<char, 64> bytes{};
        while (::read(wake_->read_fd, bytes.data(), bytes.size()) > 0) {
        }
        on_woken();
    });
    notifier_ = std::move(notifier);
}

}  // namespace quorvel
