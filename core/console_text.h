#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Text from the board may carry terminal controls: an escape sequence that recolours or retitles
// the terminal, a carriage return that overwrites the line, a bidirectional override that reorders
// what follows. Before such text reaches the console, every control is written out as a visible
// escape, one rule for all:
//
//   backslash                                       \\   (so that the escaping can be undone)
//   tab, line feed, carriage return                 \t \n \r
//   other C0 controls (U+0000-U+001F) and DEL       \xNN, e.g. \x1b, \x00, \x7f
//   C1 controls (U+0080-U+009F)                     \uNNNN, e.g. \u009b
//   bidirectional controls U+202A-U+202E and
//   U+2066-U+2069                                   \uNNNN, e.g. \u202e
//   a byte that is not part of valid UTF-8          \xNN, e.g. \xff
//
// Hex digits are lower-case. Everything else passes unchanged, so the result is valid UTF-8.
std::string escape_controls(std::string_view text);

// Undoes escape_controls: unescape_controls(escape_controls(bytes)) == bytes for any bytes.
// Throws std::invalid_argument for a backslash that does not begin one of the escapes above.
std::string unescape_controls(std::string_view escaped);

// Quoted pieces longer than this many characters are shortened.
inline constexpr std::size_t QUOTE_LIMIT = 64;

// A piece of board text as a console line shows it: escaped, in single quotes. A piece of more
// than QUOTE_LIMIT characters (code points; a byte outside valid UTF-8 counts as one) shows its
// first QUOTE_LIMIT and "…", followed by its whole length: '0123…' (1024 characters).
std::string quote_for_console(std::string_view piece);

}  // namespace quorvel
