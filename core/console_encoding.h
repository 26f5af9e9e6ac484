#pragma once

namespace quorvel {

// Has the console show the program's lines, which are UTF-8 and begin with emoji, as UTF-8. Call
// it first thing in main, before any line is printed.
void use_utf8_console();

}  // namespace quorvel
