#pragma once

#include <cstddef>
#include <string_view>

#include "base/invisible_characters.h"

namespace quorvel::fuzzing {

// Whether `text` holds a character that a terminal would act on or hide: C0 or DEL as a single
// byte anywhere, or an invisible character (every one of Unicode's Cc, Cf, Zl, Zp and Bidi_Control
// characters) in a UTF-8 sequence. Decoded here by hand, as a terminal meets the bytes, rather than
// through the decoder that the escaping itself uses.
inline bool holds_raw_control(std::string_view text) {
    const auto byte_at = [text](std::size_t pos) {
        return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0U;
    };
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (byte_at(pos) < 0x20 || byte_at(pos) == 0x7F) {
            return true;
        }
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned lead = byte_at(pos);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? lead : lead & (0x7FU >> length);
        for (std::size_t i = 1; i < length; ++i) {
            c = (c << 6) | (byte_at(pos + i) & 0x3FU);
        }
        if (is_invisible(c)) {
            return true;
        }
        pos += length;
    }
    return false;
}

}  // namespace quorvel::fuzzing
