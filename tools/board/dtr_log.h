#pragma once

#include <string>

namespace quorvel {

// Follows the modem-line log that the modem shim appends to ("<nanoseconds> DTR <0|1>" per
// change), so that the simulated board can reset when the program drops DTR, as a real one does.
class DtrLog {
public:
    // Starts after whatever the file already holds; the file may appear later.
    explicit DtrLog(std::string path);
    ~DtrLog();
    DtrLog(const DtrLog&) = delete;
    DtrLog& operator=(const DtrLog&) = delete;

    // True when DTR has dropped since the last call.
    bool dropped();

private:
    void open_if_there();

    std::string path_;
    int fd_ = -1;
    std::string partial_;
};

}  // namespace quorvel
