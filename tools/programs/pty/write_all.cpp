#include "tools/programs/pty/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

namespace quorvel {

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace quorvel
