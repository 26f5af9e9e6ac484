#pragma once

#include <span>

namespace quorvel {

// A run of code points, both ends included.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Characters that a terminal or a label acts on or hides instead of showing: every character of
// Unicode's general categories Cc (controls), Cf (format: zero-width characters, marks, tags),
// Zl and Zp (line and paragraph separators), and every Bidi_Control character. Taken from the
// Unicode data by tools/generate-invisible-ranges.
bool is_invisible(char32_t c);

// The same characters as sorted, merged ranges.
std::span<const CodePointRange> invisible_ranges();

}  // namespace quorvel
