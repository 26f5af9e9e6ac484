#pragma once

#include <string>
#include <vector>

namespace quorvel::bench {

// What the soak saw, minute by minute and connection by connection, and whether it passes.
class SoakReport {
public:
    // One minute's figures; printed at once, so that a long run shows how it goes.
    void add_minute(long rss_kib, double wall, double main_cpu, double program_cpu, long frames,
                    long samples);
    // The end of one connection: whether the table held every sample sent on it.
    void add_connection(const std::string& device, bool table_equal, double drain_seconds);
    // Counts, in the console log, the reports that name each connection's device.
    void count_reports(const std::string& console_log);
    void set_boxes(std::vector<std::string> boxes) { boxes_ = std::move(boxes); }

    // Prints the summary; true when every check passed. The resident set's growth is measured
    // from the end of minute `settle_minutes`.
    bool print(double settle_minutes, long garbage_bursts) const;

private:
    struct Minute {
        long rss_kib;
        double main_cpu_share;
        double program_cpu_share;
        double frames_per_second;
        double lines_per_second;
    };
    struct Connection {
        std::string device;
        bool table_equal;
        double drain_seconds;
        int reports = 0;
        bool hung_up = false;
    };

    std::vector<Minute> minutes_;
    std::vector<Connection> connections_;
    std::vector<std::string> boxes_;
};

}  // namespace quorvel::bench
