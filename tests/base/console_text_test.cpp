#include "base/console_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {
namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
};

// Separate literals keep a hex escape from swallowing the characters after it.
const std::vector<EscapeCase> ESCAPES = {
    {"printable_text_and_other_scripts_pass", "90,42 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA1",
     "90,42 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA1"},
    {"backslash_is_doubled", "a\\x1b", "a\\\\x1b"},
    {"tab_line_feed_carriage_return_are_short", "\t\n\r", "\\t\\n\\r"},
    {"other_c0_and_delete_are_hex_bytes", std::string("\0\x07\x08\x0B\x1B\x1F\x7F", 7),
     "\\x00\\x07\\x08\\x0b\\x1b\\x1f\\x7f"},
    {"c1_controls_are_code_points", "\xC2\x80\xC2\x9B\xC2\x9F", "\\u0080\\u009b\\u009f"},
    {"just_past_c1_passes", "\xC2\xA0", "\xC2\xA0"},
    {"bidi_embeddings_and_overrides", "\xE2\x80\xAA\xE2\x80\xAE", "\\u202a\\u202e"},
    {"bidi_isolates", "\xE2\x81\xA6\xE2\x81\xA9", "\\u2066\\u2069"},
    {"bidi_marks", "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F", "\\u061c\\u200e\\u200f"},
    {"zero_width_and_format_characters", "\xC2\xAD\xE2\x80\x8B\xE2\x81\xA0\xE2\x81\xAA\xEF\xBB\xBF",
     "\\u00ad\\u200b\\u2060\\u206a\\ufeff"},
    {"line_and_paragraph_separators", "\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
    {"beyond_u_ffff_are_eight_digits", "\xF3\xA0\x80\x81\xF3\xA0\x81\xBF",
     "\\U000e0001\\U000e007f"},
    // A zero-width joiner inside an emoji sequence is escaped too; the pictures around it pass.
    {"joiner_between_pictures", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
     "\xF0\x9F\x91\xA8\\u200d\xF0\x9F\x91\xA9"},
    // A space, an unassigned code point and the neighbours of the tag block are shown as they are.
    {"visible_neighbours_pass",
     "\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\xA5\xF3\xA0\x80\x80\xF3\xA0\x82\x80",
     "\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\xA5\xF3\xA0\x80\x80\xF3\xA0\x82\x80"},
    {"bytes_outside_utf8_are_hex_bytes",
     "\xFF"
     "5\x9B\xE2\x80",
     "\\xff5\\x9b\\xe2\\x80"},
};

TEST(EscapeControls, WritesEveryControlVisiblyAndCanBeUndone) {
    for (const EscapeCase& row : ESCAPES) {
        SCOPED_TRACE(row.name);
        const std::string escaped = escape_controls(row.text);
        EXPECT_EQ(escaped, row.escaped);
        EXPECT_EQ(unescape_controls(escaped), row.text);
    }
}

TEST(UnescapeControls, RejectsABackslashThatBeginsNoEscape) {
    for (const char* bad :
         {"\\", "a\\q", "\\x1", "\\xg0", "\\u202", "\\u-202", "\\U000e000", "\\U00110000"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(unescape_controls(bad), std::invalid_argument);
    }
}

TEST(QuoteForConsole, ShortensPiecesOverTheLimitAndSaysHowLongTheyWere) {
    const std::string limit(QUOTE_LIMIT, 'a');
    EXPECT_EQ(quote_for_console(limit), "'" + limit + "'");
    EXPECT_EQ(quote_for_console(limit + "b"), "'" + limit + "…' (65 characters)");

    // Characters, not bytes: 65 two-byte letters are one too many, and no letter is split.
    std::string letters;
    for (int i = 0; i < 65; ++i) {
        letters += "\xC3\xA9";
    }
    EXPECT_EQ(quote_for_console(letters),
              "'" + letters.substr(0, 2 * QUOTE_LIMIT) + "…' (65 characters)");

    // What is shown is escaped; the limit counts the piece as received.
    std::string escapes;
    for (int i = 0; i < 64; ++i) {
        escapes += "\\x1b";
    }
    EXPECT_EQ(quote_for_console(std::string(100, '\x1B')), "'" + escapes + "…' (100 characters)");
}

}  // namespace
}  // namespace quorvel
