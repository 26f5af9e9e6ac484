#include "tools/programs/modem_shim/modem_log.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace quorvel {

namespace {

// The DTR level a log line records, or nothing for other lines.
std::optional<bool> dtr_level(const std::string& line) {
    std::istringstream fields(line);
    long long nanoseconds = 0;
    std::string name;
    int level = -1;
    if (!(fields >> nanoseconds >> name >> level) || name != "DTR" || (level != 0 && level != 1)) {
        return std::nullopt;
    }
    return level == 1;
}

}  // namespace

int ModemLog::dtr_drops() {
    partial_line_ += read_new_text();
    int drops = 0;
    std::size_t line_end = 0;
    while ((line_end = partial_line_.find('\n')) != std::string::npos) {
        const std::optional<bool> level = dtr_level(partial_line_.substr(0, line_end));
        partial_line_.erase(0, line_end + 1);
        if (!level) {
            continue;
        }
        if (!*level && dtr_.value_or(true)) {
            ++drops;
        }
        dtr_ = level;
    }
    return drops;
}

void ModemLog::skip_existing() {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    offset_ = error ? 0 : size;
    partial_line_.clear();
}

std::string ModemLog::read_new_text() {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    if (error) {
        return {};
    }
    if (size < offset_) {
        // Emptied and started again: read it from the top.
        offset_ = 0;
        partial_line_.clear();
    }
    std::ifstream file(path_, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset_));
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    offset_ += text.size();
    return text;
}

}  // namespace quorvel
