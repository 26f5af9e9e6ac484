#include "core/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <set>
#include <string>

namespace quorvel {
namespace {

bool is_null_device(int fd) {
    struct stat of_fd = {};
    struct stat of_null = {};
    return ::fstat(fd, &of_fd) == 0 && ::stat("/dev/null", &of_null) == 0 &&
           of_fd.st_rdev == of_null.st_rdev && S_ISCHR(of_fd.st_mode);
}

int lowest_free_descriptor() {
    const int probe = ::fcntl(STDIN_FILENO, F_DUPFD, 3);
    ::close(probe);
    return probe;
}

// In a child process, since it changes the process's own standard streams: closes `closed`, opens
// them again, and reports through its exit status which descriptor is wrong, if any.
int run_with_closed(const std::set<int>& closed) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Something other than the null device on the streams left open, to tell them apart.
        std::array<int, 2> pipe_fds{};
        if (::pipe(pipe_fds.data()) != 0) {
            ::_exit(10);
        }
        for (int fd = 0; fd <= 2; ++fd) {
            ::dup2(pipe_fds[1], fd);
        }
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // The runner may hand its own descriptors down, so what counts is the lowest free one.
        const int first_free = lowest_free_descriptor();
        for (int fd : closed) {
            ::close(fd);
        }
        open_closed_standard_streams();
        for (int fd = 0; fd <= 2; ++fd) {
            if (is_null_device(fd) != (closed.count(fd) == 1)) {
                ::_exit(20 + fd);
            }
        }
        // Nothing beyond the three was left open.
        ::_exit(lowest_free_descriptor() == first_free ? 0 : 30);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreams, EveryClosedOneGetsTheNullDeviceAndNoOpenOneChanges) {
    for (const std::set<int>& closed :
         {std::set<int>{}, {0}, {1}, {2}, {0, 1}, {1, 2}, {0, 2}, {0, 1, 2}}) {
        std::string name;
        for (int fd : closed) {
            name += std::to_string(fd) + " ";
        }
        // 20 + n: descriptor n is wrong; 30: a descriptor beyond them was opened.
        EXPECT_EQ(run_with_closed(closed), 0) << "closed: " << name;
    }
}

}  // namespace
}  // namespace quorvel
