#include "tools/board/dtr_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace quorvel {

DtrLog::DtrLog(std::string path) : path_(std::move(path)) {
    open_if_there();
    if (fd_ >= 0) {
        ::lseek(fd_, 0, SEEK_END);
    }
}

DtrLog::~DtrLog() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void DtrLog::open_if_there() {
    if (fd_ < 0) {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    }
}

bool DtrLog::dropped() {
    open_if_there();
    if (fd_ < 0) {
        return false;
    }
    std::array<char, 4096> chunk{};
    ssize_t got = 0;
    while ((got = ::read(fd_, chunk.data(), chunk.size())) > 0) {
        partial_.append(chunk.data(), static_cast<std::size_t>(got));
    }
    bool dropped = false;
    std::size_t end = 0;
    while ((end = partial_.find('\n')) != std::string::npos) {
        dropped = dropped || std::string_view(partial_).substr(0, end).ends_with(" DTR 0");
        partial_.erase(0, end + 1);
    }
    return dropped;
}

}  // namespace quorvel
