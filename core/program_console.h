#pragma once

#include <iosfwd>
#include <string>

namespace quorvel {

// The stream for the program's console lines, which are UTF-8 and begin with emoji: standard
// output. Call it first thing in main, before any line is printed. One file per platform: on
// Windows a console is given the lines as UTF-16 (WriteConsoleW) from a thread of their own, so
// that a console that holds its output never holds the window, and its code page stays as the
// user had it; into a file or a pipe the bytes go as they are.
std::ostream& program_console();

// Waits a little for the lines written so far to reach the console: for a process that ends
// without unwinding (std::_Exit).
void finish_console_lines();

// Shows a start-up failure's line beyond the console wherever the console alone would not keep it
// in sight: on Windows, in a message box when the program is the only one on its console, which
// then closes with it (as when started from the Start menu or Explorer). Returns once the box is
// closed.
void show_failure_beyond_console(const std::string& line);

}  // namespace quorvel
