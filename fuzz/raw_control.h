#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel::fuzzing {

// Whether `text` holds a control that a terminal would act on: C0 or DEL as a single byte, a C1
// control (U+0080-U+009F, C2 80-9F), or a bidirectional control (U+202A-U+202E, E2 80 AA-AE;
// U+2066-U+2069, E2 81 A6-A9). Looked for byte by byte, as a terminal meets them, rather than
// through the decoder that the escaping itself uses.
inline bool holds_raw_control(std::string_view text) {
    const auto byte_at = [text](std::size_t pos) {
        return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0U;
    };
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const unsigned byte = byte_at(pos);
        const unsigned next = byte_at(pos + 1);
        const unsigned third = byte_at(pos + 2);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            return true;
        }
        if (byte == 0xE2 && next == 0x80 && third >= 0xAA && third <= 0xAE) {
            return true;
        }
        if (byte == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9) {
            return true;
        }
    }
    return false;
}

}  // namespace quorvel::fuzzing
