#include "bench/core/soak_report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace quorvel::bench {

namespace {

constexpr long MAX_GROWTH_KIB = 1024;
constexpr double MAX_FRAMES_PER_SECOND = 30.0;

double mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

}  // namespace

void SoakReport::add_minute(long rss_kib, double wall, double main_cpu, double program_cpu,
                            long frames, long samples) {
    const Minute minute{rss_kib, 100 * main_cpu / wall, 100 * program_cpu / wall,
                        static_cast<double>(frames) / wall, static_cast<double>(samples) / wall};
    minutes_.push_back(minute);
    std::printf(
        "minute %3zu: rss %7.2f MiB, cpu %5.2f %% (loop thread %5.2f %%), %5.1f frames/s,"
        " %5.1f lines/s\n",
        minutes_.size(), mib(rss_kib), minute.program_cpu_share, minute.main_cpu_share,
        minute.frames_per_second, minute.lines_per_second);
    std::fflush(stdout);
}

void SoakReport::add_connection(const std::string& device, bool table_equal, double drain_seconds) {
    connections_.push_back({device, table_equal, drain_seconds});
    std::printf("connection %zu on %s: table %s after %.2f s\n", connections_.size(),
                device.c_str(), table_equal ? "holds every sample sent" : "DIFFERS", drain_seconds);
    std::fflush(stdout);
}

// Each connection's reports are those between its own "Connected" line and the next one: a
// pseudo-terminal's name may come back for a later board.
void SoakReport::count_reports(const std::string& console_log) {
    std::ifstream log(console_log);
    std::size_t connection = 0;
    bool connected = false;
    for (std::string line; std::getline(log, line);) {
        if (line.starts_with("🟢 Connected on ")) {
            connection += connected ? 1 : 0;
            connected = true;
            continue;
        }
        if (connected && connection < connections_.size() &&
            line.starts_with("⚠ Runtime error: ") &&
            line.find(connections_[connection].device + ":") != std::string::npos) {
            ++connections_[connection].reports;
        }
    }
    for (std::size_t i = 0; i + 1 < connections_.size(); ++i) {
        connections_[i].hung_up = true;
    }
}

bool SoakReport::print(double settle_minutes, long garbage_bursts) const {
    bool passed = true;
    const auto check = [&passed](bool ok, const char* what) {
        std::printf("%-56s %s\n", what, ok ? "ok" : "FAILED");
        passed = passed && ok;
    };

    const auto settled = static_cast<std::size_t>(settle_minutes);
    if (minutes_.size() > settled && settled > 0) {
        const long base = minutes_[settled - 1].rss_kib;
        long highest = base;
        for (std::size_t i = settled; i < minutes_.size(); ++i) {
            highest = std::max(highest, minutes_[i].rss_kib);
        }
        std::printf(
            "resident set: %.2f MiB after minute %zu, highest after it %.2f MiB, last "
            "%.2f MiB: growth %ld KiB\n",
            mib(base), settled, mib(highest), mib(minutes_.back().rss_kib), highest - base);
        check(highest - base <= MAX_GROWTH_KIB, "resident set grows by at most 1 MiB");
    }
    double cpu_sum = 0;
    double cpu_max = 0;
    double frames_max = 0;
    for (const Minute& m : minutes_) {
        cpu_sum += m.program_cpu_share;
        cpu_max = std::max(cpu_max, m.program_cpu_share);
        frames_max = std::max(frames_max, m.frames_per_second);
    }
    if (!minutes_.empty()) {
        std::printf("cpu: mean %.2f %% of a core, highest minute %.2f %%; frames/s at most %.1f\n",
                    cpu_sum / static_cast<double>(minutes_.size()), cpu_max, frames_max);
    }
    check(frames_max <= MAX_FRAMES_PER_SECOND, "at most 30 frames a second");

    std::printf("%zu connections, %ld garbage bursts\n", connections_.size(), garbage_bursts);
    bool tables = !connections_.empty();
    bool reports = true;
    for (const Connection& c : connections_) {
        tables = tables && c.table_equal;
        const int wanted = c.hung_up ? 1 : 0;
        if (c.reports != wanted) {
            std::printf("  %s: %d reports, wanted %d\n", c.device.c_str(), c.reports, wanted);
            reports = false;
        }
    }
    check(tables, "every sample sent on each connection is in the table");
    check(reports, "each hang-up is reported exactly once");
    check(boxes_.empty(), "no error box");
    return passed;
}

}  // namespace quorvel::bench
