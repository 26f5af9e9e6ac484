#pragma once

#include <iosfwd>
#include <string_view>

namespace quorvel {

// Writes one status line and flushes it, so that a reader on a pipe sees it at once.
void print_line(std::ostream& console, std::string_view text);

}  // namespace quorvel
