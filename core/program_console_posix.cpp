#include <iostream>

#include "core/program_console.h"

namespace quorvel {

// A terminal takes the bytes as they are, in the user's locale, and stays open after the program.
std::ostream& program_console() {
    return std::cout;
}

void finish_console_lines() {
    std::cout.flush();
}

void show_failure_beyond_console(const std::string&) {}

}  // namespace quorvel
