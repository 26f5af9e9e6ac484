#include "bench/core/process_load.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorvel::bench {
namespace {

double task_cpu_seconds(const std::filesystem::path& task) {
    std::ifstream schedstat(task / "schedstat");
    double nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds / 1e9;
}

long task_wakeups(const std::filesystem::path& task) {
    std::ifstream status(task / "status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return 0;
}

[[noreturn]] void spin() {
    // Gone with the bench, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpriority(PRIO_PROCESS, 0, 19);
    volatile unsigned long turns = 0;
    for (;;) {
        turns = turns + 1;
    }
}

}  // namespace

LoadReading read_load(pid_t pid) {
    LoadReading reading;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        reading.cpu_seconds += task_cpu_seconds(task.path());
        reading.wakeups += task_wakeups(task.path());
    }
    return reading;
}

double peak_rss_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

AwakeCores::AwakeCores() {
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    for (long core = 0; core < cores; ++core) {
        const pid_t child = ::fork();
        if (child == 0) {
            spin();
        }
        if (child > 0) {
            spinners_.push_back(child);
        }
    }
}

AwakeCores::~AwakeCores() {
    for (const pid_t spinner : spinners_) {
        ::kill(spinner, SIGKILL);
        ::waitpid(spinner, nullptr, 0);
    }
}

}  // namespace quorvel::bench
