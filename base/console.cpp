#include "base/console.h"

#include <ostream>

namespace quorvel {

void print_line(std::ostream& console, std::string_view text) {
    console << text << '\n' << std::flush;
}

}  // namespace quorvel
