#include "tools/programs/pty/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tools/programs/pty/write_all.h"

namespace quorvel {

namespace {

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_fd_, &slave_fd_, name, &raw, nullptr) != 0) {
        throw_errno("openpty");
    }
    // Programs started meanwhile (the one under test, its helpers) must not hold either side:
    // a master kept open elsewhere would outlive hang_up(), and every inherited descriptor
    // counts against the program's own limit.
    ::fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
    slave_path_ = name;
}

PseudoTerminal::~PseudoTerminal() {
    hang_up();
    release_slave();
}

void PseudoTerminal::write(std::string_view bytes) {
    write_all(master_fd_, bytes);
}

bool PseudoTerminal::write_within(std::string_view bytes, std::chrono::milliseconds within) {
    const int flags = ::fcntl(master_fd_, F_GETFL);
    ::fcntl(master_fd_, F_SETFL, flags | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + within;
    bool written_all = true;
    while (!bytes.empty()) {
        const ssize_t written = ::write(master_fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if ((written < 0 && errno != EAGAIN && errno != EINTR) || left.count() <= 0) {
            written_all = false;
            break;
        }
        pollfd writable{master_fd_, POLLOUT, 0};
        ::poll(&writable, 1, static_cast<int>(left.count()));
    }
    ::fcntl(master_fd_, F_SETFL, flags);
    return written_all;
}

void PseudoTerminal::release_slave() {
    if (slave_fd_ >= 0) {
        ::close(slave_fd_);
        slave_fd_ = -1;
    }
}

void PseudoTerminal::hang_up() {
    if (master_fd_ >= 0) {
        ::close(master_fd_);
        master_fd_ = -1;
    }
}

}  // namespace quorvel
