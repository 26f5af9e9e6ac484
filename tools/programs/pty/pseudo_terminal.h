#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quorvel {

// A pseudo-terminal pair that stands in for a board: the program opens the slave side as its
// serial port, the fake board writes into the master side.
class PseudoTerminal {
public:
    // Opens a new pair in raw mode (no echo, no CR/LF translation), so bytes pass unchanged.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slave_path() const { return slave_path_; }
    int master_fd() const { return master_fd_; }

    // Writes every byte to the master side; throws std::system_error on failure.
    void write(std::string_view bytes);
    // The same for more bytes than the terminal holds, unless the reader stops taking them for
    // `within`: false then, or when the write fails.
    bool write_within(std::string_view bytes, std::chrono::milliseconds within);
    // Closes the slave side this object keeps open. Once the program closes its side too, the
    // master sees a hang-up; while this side stays open the pair survives the program's close.
    void release_slave();
    // Closes the master side: the program's side then reports a hang-up, as when a board is
    // unplugged.
    void hang_up();

private:
    int master_fd_ = -1;
    int slave_fd_ = -1;
    std::string slave_path_;
};

}  // namespace quorvel
