#include "base/console_text.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "base/invisible_characters.h"
#include "base/utf8.h"

namespace quorvel {
namespace {

constexpr char32_t LAST_CODE_POINT = 0x10FFFF;

void append_hex(std::string& out, std::string_view prefix, unsigned value, int digits) {
    std::array<char, 8> hex{};
    char* end = std::to_chars(hex.data(), hex.data() + hex.size(), value, 16).ptr;
    out += prefix;
    out.append(static_cast<std::size_t>(digits - (end - hex.data())), '0');
    out.append(hex.data(), end);
}

void append_escaped(std::string& out, std::string_view sequence, char32_t c) {
    switch (c) {
        case U'\\':
            out += "\\\\";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        default:
            break;
    }
    if (!is_invisible(c)) {
        out += sequence;
    } else if (c < 0x80) {
        append_hex(out, "\\x", static_cast<unsigned>(c), 2);
    } else if (c <= 0xFFFF) {
        append_hex(out, "\\u", static_cast<unsigned>(c), 4);
    } else {
        append_hex(out, "\\U", static_cast<unsigned>(c), 8);
    }
}

// Bytes in the character at the start of `text`: a whole UTF-8 sequence, or one stray byte.
std::size_t character_length(std::string_view text) {
    const std::size_t length = utf8_sequence_length(text);
    return length == 0 ? 1 : length;
}

unsigned read_hex(std::string_view escaped, std::size_t pos, std::size_t digits) {
    const std::string_view hex = escaped.substr(pos, digits);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (hex.size() != digits || error != std::errc{} || end != hex.data() + hex.size()) {
        throw std::invalid_argument("bad hex digits after a backslash");
    }
    return value;
}

// A code point written out as \uNNNN or \UNNNNNNNN.
char32_t read_code_point(std::string_view escaped, std::size_t pos, std::size_t digits) {
    const char32_t c = read_hex(escaped, pos, digits);
    if (c > LAST_CODE_POINT) {
        throw std::invalid_argument("a code point beyond U+10FFFF");
    }
    return c;
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = utf8_sequence_length(text.substr(pos));
        if (length == 0) {
            append_hex(escaped, "\\x", static_cast<unsigned char>(text[pos]), 2);
            ++pos;
            continue;
        }
        const std::string_view sequence = text.substr(pos, length);
        append_escaped(escaped, sequence, utf8_code_point(sequence));
        pos += length;
    }
    return escaped;
}

std::string unescape_controls(std::string_view escaped) {
    std::string text;
    text.reserve(escaped.size());
    std::size_t pos = 0;
    while (pos < escaped.size()) {
        if (escaped[pos] != '\\') {
            text += escaped[pos++];
            continue;
        }
        const char kind = pos + 1 < escaped.size() ? escaped[pos + 1] : '\0';
        pos += 2;
        switch (kind) {
            case '\\':
                text += '\\';
                break;
            case 't':
                text += '\t';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 'x':
                text += static_cast<char>(read_hex(escaped, pos, 2));
                pos += 2;
                break;
            case 'u':
                append_utf8(text, read_code_point(escaped, pos, 4));
                pos += 4;
                break;
            case 'U':
                append_utf8(text, read_code_point(escaped, pos, 8));
                pos += 8;
                break;
            default:
                throw std::invalid_argument("a backslash that begins no escape");
        }
    }
    return text;
}

std::string quote_for_console(std::string_view piece) {
    std::size_t characters = 0;
    std::size_t shown_end = piece.size();
    for (std::size_t pos = 0; pos < piece.size(); pos += character_length(piece.substr(pos))) {
        if (characters == QUOTE_LIMIT) {
            shown_end = pos;
        }
        ++characters;
    }
    // Appended piece by piece: GCC 12 at -O3 misreads "literal" + std::string&& as overlapping.
    std::string quoted = "'";
    if (characters <= QUOTE_LIMIT) {
        quoted += escape_controls(piece);
        quoted += '\'';
        return quoted;
    }
    quoted += escape_controls(piece.substr(0, shown_end));
    quoted += "…' (";
    quoted += std::to_string(characters);
    quoted += " characters)";
    return quoted;
}

}  // namespace quorvel
