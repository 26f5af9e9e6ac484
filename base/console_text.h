#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Text from outside (the board's lines, a USB adapter's product string) may carry characters that
// a terminal or a label acts on or hides: an escape sequence that recolours or retitles the
// terminal, a carriage return that overwrites the line, a bidirectional override that reorders what
// follows, a zero-width character that hides a difference. Before such text reaches the user, each
// of them is written out as a visible escape, one rule for all:
//
//   backslash                                       \\   (so that the escaping can be undone)
//   tab, line feed, carriage return                 \t \n \r
//   other C0 controls (U+0000-U+001F) and DEL       \xNN, e.g. \x1b, \x00, \x7f
//   every other invisible character (is_invisible:  \uNNNN, e.g. \u009b, \u202e, \u200b
//   C1 controls, format and bidirectional           \UNNNNNNNN above U+FFFF, e.g. \U000e0001
//   controls, line and paragraph separators)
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
