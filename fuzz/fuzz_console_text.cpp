#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/console_text.h"
#include "base/utf8.h"
#include "fuzz/raw_control.h"

namespace {

using quorvel::fuzzing::holds_raw_control;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "console text invariant broken: %s\n", what);
        std::abort();
    }
}

void check_quoted(std::string_view bytes, const std::string& escaped) {
    const std::string quoted = quorvel::quote_for_console(bytes);
    require(!holds_raw_control(quoted), "a raw control in quoted text");
    require(quorvel::drop_invalid_utf8(quoted) == quoted, "quoted text is not valid UTF-8");
    if (quoted == "'" + escaped + "'") {
        return;
    }
    // Shortened, which only a piece of more bytes than the limit can be: the shown part is the
    // start of the piece, and the piece's length follows.
    require(bytes.size() > quorvel::QUOTE_LIMIT, "a short piece was shortened");
    const std::string_view length_opening = "…' (";
    const std::size_t end = quoted.rfind(length_opening);
    require(quoted.front() == '\'' && end != std::string::npos, "a shortened quote is malformed");
    require(quoted.ends_with(" characters)"), "a shortened quote does not give its length");
    const std::string_view count_text =
        std::string_view(quoted).substr(end + length_opening.size());
    std::size_t count = 0;
    std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
    require(count > quorvel::QUOTE_LIMIT && count <= bytes.size(), "a wrong length is given");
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
