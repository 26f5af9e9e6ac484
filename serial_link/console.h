#pragma once

#include <ostream>
#include <string_view>

namespace quorvel {

// Writes one status line and flushes it, so that a reader on a pipe sees it at once.
inline void print_line(std::ostream& console, std::string_view text) {
    console << text << '\n' << std::flush;
}

}  // namespace quorvel
