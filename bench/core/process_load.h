#pragma once

#include <sys/types.h>

#include <vector>

namespace quorvel::bench {

// What a running process has used so far, summed over all its threads.
struct LoadReading {
    // Time on a CPU, from the scheduler's own nanosecond count (the tick-based counts in
    // /proc/PID/stat are too coarse for a process that uses 1 % of a core in a window of seconds).
    double cpu_seconds = 0;
    // Voluntary context switches: each is one sleep, so one wake-up. Unlike the CPU time, this
    // does not depend on how deeply the machine's idle cores sleep or how fast they run.
    long wakeups = 0;
};

LoadReading read_load(pid_t pid);

// Peak resident memory in MB.
double peak_rss_mb(pid_t pid);

// A busy loop at the lowest priority on every core, for as long as it lives: with no core idle,
// none sleeps deeply or slows down, so a light program's CPU share does not depend on how quiet
// the rest of the machine happens to be. It takes only what nothing else wants.
class AwakeCores {
public:
    AwakeCores();
    ~AwakeCores();
    AwakeCores(const AwakeCores&) = delete;
    AwakeCores& operator=(const AwakeCores&) = delete;

private:
    std::vector<pid_t> spinners_;
};

}  // namespace quorvel::bench
