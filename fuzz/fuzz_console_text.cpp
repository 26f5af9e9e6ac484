#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/console_text.h"
#include "core/intake_utf8.h"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "console text invariant broken: %s\n", what);
        std::abort();
    }
}

bool starts_with_bytes(std::string_view text, std::size_t pos, std::string_view lead) {
    return text.substr(pos, lead.size()) == lead;
}

// Looks for the controls byte by byte, as a terminal would meet them, rather than through the
// decoder the escaping itself uses: C0 and DEL as single bytes, C1 (U+0080-U+009F) as C2 80-9F,
// and the bidirectional controls as E2 80 AA-AE and E2 81 A6-A9.
bool holds_raw_control(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        const auto next = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : 0;
        const auto third = pos + 2 < text.size() ? static_cast<unsigned char>(text[pos + 2]) : 0;
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            return true;
        }
        if (starts_with_bytes(text, pos, "\xE2\x80") && third >= 0xAA && third <= 0xAE) {
            return true;
        }
        if (starts_with_bytes(text, pos, "\xE2\x81") && third >= 0xA6 && third <= 0xA9) {
            return true;
        }
    }
    return false;
}

void check_quoted(std::string_view bytes, const std::string& escaped) {
    const std::string quoted = quorvel::quote_for_console(bytes);
    require(!holds_raw_control(quoted), "a raw control in quoted text");
    require(quorvel::drop_invalid_utf8(quoted) == quoted, "quoted text is not valid UTF-8");
    if (quoted == "'" + escaped + "'") {
        return;
    }
    // Shortened: the shown part is the start of the piece, and the piece's length follows.
    const std::size_t end = quoted.rfind("…' (");
    require(quoted.front() == '\'' && end != std::string::npos, "a shortened quote is malformed");
    require(quoted.ends_with(" characters)"), "a shortened quote does not give its length");
    const std::string shown = quorvel::unescape_controls(quoted.substr(1, end - 1));
    require(shown.size() < bytes.size() && bytes.starts_with(shown), "shown part is no prefix");
    require(escaped.starts_with(quoted.substr(1, end - 1)), "shown part is escaped differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string escaped = quorvel::escape_controls(bytes);
    require(!holds_raw_control(escaped), "a raw control in escaped text");
    require(quorvel::drop_invalid_utf8(escaped) == escaped, "escaped text is not valid UTF-8");
    require(quorvel::unescape_controls(escaped) == bytes, "escaping does not round-trip");
    check_quoted(bytes, escaped);
    return 0;
}
