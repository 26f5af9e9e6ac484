#pragma once

namespace quorvel {

// Opens the null device on whichever of standard input, output and error is closed, as a desktop
// launcher may start the program (`quorvel <&- >&- 2>&-`). Otherwise the next file that the
// program opens takes the free number: the Ctrl+C pipe would become standard output, and the
// console lines would go into it. Call it before anything else opens a file. Throws
// std::system_error when the null device cannot be opened.
void open_closed_standard_streams();

}  // namespace quorvel
