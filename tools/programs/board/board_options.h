#pragma once

#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/programs/board/board_stream.h"

namespace quorvel {

// What the command line asks of the simulated board.
struct BoardOptions {
    std::optional<double> rate;  // lines per second, when slower than the line allows
    std::uint32_t seed = 1;
    bool pty = false;  // write into a new pseudo-terminal rather than standard output
    Faults faults;
    std::optional<double> hang_up_after;  // seconds
    std::string dtr_log;                  // the modem shim's log to follow, if any
    bool help = false;
};

class BoardOptionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the simulated board runs: as quorvel-board, a program of its own that writes into a
// pseudo-terminal or standard output, or inside quorvel-demo behind the port seam, where only how
// the board behaves can be asked for.
enum class BoardHost { own_program, demo };

// `arguments` starts with the program's name, as argv does. Throws BoardOptionsError with a
// message for the user.
BoardOptions parse_board_options(const QStringList& arguments,
                                 BoardHost host = BoardHost::own_program);

// The --help text.
std::string board_usage(BoardHost host = BoardHost::own_program);

}  // namespace quorvel
