#include "core/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QThread>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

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
struct sigaction previous_sigpipe {};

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

}  // namespace

Interrupt::Interrupt() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe for Ctrl+C");
    }
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    interrupted = 0;
    signal_write_fd = write_fd_;

    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the port's reads and the event loop's polls from failing with EINTR;
    // the pipe wakes whoever sleeps.
    action.sa_flags = SA_RESTART;
    struct sigaction ignore {};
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
        ::close(read_fd_);
        ::close(write_fd_);
        throw;
    }
}

Interrupt::~Interrupt() {
    ::sigaction(SIGPIPE, &previous_sigpipe, nullptr);
    restore(ENDING_SIGNALS.size());
    notifier_.reset();
    signal_write_fd = -1;
    ::close(read_fd_);
    ::close(write_fd_);
}

bool Interrupt::requested() const {
    return interrupted != 0;
}

int Interrupt::fd() const {
    return read_fd_;
}

void Interrupt::watch_event_loop(std::function<void()> in_nested_loop) {
    in_nested_loop_ = std::move(in_nested_loop);
    notifier_ = std::make_unique<QSocketNotifier>(read_fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { on_activated(); });
}

void Interrupt::on_activated() {
    // Drained so that the notifier does not fire again and again; the flag stays set.
    std::array<char, 64> bytes{};
    while (::read(read_fd_, bytes.data(), bytes.size()) > 0) {
    }
    // The main loop pumps with processEvents, which runs no loop of its own; a level above zero
    // means a dialog's exec() is running on top of it.
    if (QThread::currentThread()->loopLevel() > 0 && in_nested_loop_) {
        in_nested_loop_();
    }
}

}  // namespace quorvel
