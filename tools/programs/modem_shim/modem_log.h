#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

// Follows the modem-line log that the host side appends to, one line per change:
// "<monotonic ns> DTR <0|1>" or "<monotonic ns> RTS <0|1>". The file may not exist yet, and may
// be emptied and started again.
class ModemLog {
public:
    explicit ModemLog(std::filesystem::path path) : path_(std::move(path)) {}

    // Passes over what the file holds now, so that only changes from here on count.
    void skip_existing();

    // How many times DTR went from active (or unknown) to inactive in the lines appended since
    // the last call. Only whole lines count; a line still being written waits for the next call.
    int dtr_drops();

private:
    std::string read_new_text();

    std::filesystem::path path_;
    std::uintmax_t offset_ = 0;
    std::string partial_line_;
    std::optional<bool> dtr_;
};

}  // namespace quorvel
