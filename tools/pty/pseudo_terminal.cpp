/*
 * Opens a raw pseudo-terminal pair and owns both descriptors; -1 marks an end already closed, so
 * either can be closed early and the destructor closes whatever is left.
 */
#include "tools/pty/pseudo_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tools/pty/write_all.h"

namespace quorvel {

namespace {

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    termios raw{};
    // Raw mode keeps the line discipline from echoing, translating line ends or turning bytes into
    // signals, so bytes cross unchanged.
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_fd_, &slave_fd_, name, &raw, nullptr) != 0) {
        throw_errno("openpty");
    }
    slave_path_ = name;
}

PseudoTerminal::~PseudoTerminal() {
    hang_up();
    release_slave();
}

void PseudoTerminal::write(std::string_view bytes) {
    write_all(master_fd_, bytes);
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
