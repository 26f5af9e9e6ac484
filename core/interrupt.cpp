#include "core/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QThread>
#include <array>
#include <csignal>
#include <system_error>

namespace quorvel {
namespace {

volatile std::sig_atomic_t interrupted = 0;
int signal_write_fd = -1;
struct sigaction previous_action {};

void on_sigint(int) {
    interrupted = 1;
    const char byte = 1;
    // Nothing to do on failure: the pipe only fails when full, and then it is readable already.
    [[maybe_unused]] const ssize_t written = ::write(signal_write_fd, &byte, 1);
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
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the port's reads and the event loop's polls from failing with EINTR;
    // the pipe wakes whoever sleeps.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_action);
}

Interrupt::~Interrupt() {
    sigaction(SIGINT, &previous_action, nullptr);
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
