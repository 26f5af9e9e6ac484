#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::testing {

// A program run as a user would run it, its standard output read through a pipe. Every wait has a
// deadline; whatever is still running at destruction is killed.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // `env` entries ("NAME=value") are added to this process's environment.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close_range(3, ~0U, 0);
            for (const std::string& entry : env) {
                ::putenv(const_cast<char*>(entry.c_str()));
            }
            std::vector<char*> args;
            for (const std::string& arg : argv) {
                args.push_back(const_cast<char*>(arg.c_str()));
            }
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_fd_ = fds[0];
    }

    ~ChildProcess() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_fd_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

    // Reads until `text` has appeared in the output (after `from`), or the time is up.
    bool wait_for(std::string_view text, std::chrono::duration<double> within,
                  std::size_t from = 0) {
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(within);
        while (output_.find(text, from) == std::string::npos) {
            if (!read_some(deadline)) {
                return false;
            }
        }
        return true;
    }

    void signal(int number) { ::kill(pid_, number); }

    // The wait status once the program has ended, or nothing when it is still running when the
    // time is up. Reads the rest of its output; `usage` gets its CPU time and peak memory.
    std::optional<int> wait_exit(std::chrono::duration<double> within, rusage* usage = nullptr) {
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(within);
        while (read_some(deadline)) {
        }
        while (!status_) {
            int status = 0;
            rusage used{};
            if (::wait4(pid_, &status, WNOHANG, &used) == pid_) {
                status_ = status;
                if (usage != nullptr) {
                    *usage = used;
                }
            } else if (Clock::now() >= deadline) {
                return std::nullopt;
            } else {
                ::poll(nullptr, 0, 5);
            }
        }
        return status_;
    }

private:
    // False at end of output or when the deadline has passed.
    bool read_some(Clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd out{out_fd_, POLLIN, 0};
        if (::poll(&out, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(out_fd_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        output_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string output_;
    std::optional<int> status_;
};

}  // namespace quorvel::testing
