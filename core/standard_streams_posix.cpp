#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/standard_streams.h"

namespace quorvel {

void open_closed_standard_streams() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // A new file takes the lowest free number: `fd` itself, as those below it are open by now.
        if (::open("/dev/null", O_RDWR) < 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "/dev/null for a closed standard stream");
        }
    }
}

}  // namespace quorvel
