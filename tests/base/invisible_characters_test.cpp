#include "base/invisible_characters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>

namespace quorvel {
namespace {

// The table itself is checked against the Unicode data by the generator's --check; these check
// that the lookup finds exactly the table's characters.
TEST(InvisibleCharacters, LookupFindsEveryRangeToItsEndsAndNothingBetween) {
    const std::span<const CodePointRange> ranges = invisible_ranges();
    ASSERT_FALSE(ranges.empty());
    EXPECT_FALSE(is_invisible(ranges.back().last + 1));
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const CodePointRange& range = ranges[i];
        SCOPED_TRACE(static_cast<unsigned>(range.first));
        ASSERT_LE(range.first, range.last);
        EXPECT_TRUE(is_invisible(range.first));
        EXPECT_TRUE(is_invisible(range.last));
        EXPECT_TRUE(is_invisible(range.first + (range.last - range.first) / 2));
        if (i > 0) {
            // Merged: a visible character stands between two ranges.
            ASSERT_GT(range.first, ranges[i - 1].last + 1);
            EXPECT_FALSE(is_invisible(range.first - 1));
            EXPECT_FALSE(is_invisible(ranges[i - 1].last + 1));
        }
    }
}

TEST(InvisibleCharacters, HoldTheCharactersThatHideOrReorderText) {
    for (char32_t c : {U'\0', U'\x1B', U'\x7F', U'\x9B', U'\u00AD', U'\u061C', U'\u200B', U'\u200D',
                       U'\u200E', U'\u200F', U'\u2028', U'\u2029', U'\u202E', U'\u2060', U'\u2066',
                       U'\u206A', U'\uFEFF', U'\U000E0001', U'\U000E007F'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_TRUE(is_invisible(c));
    }
    for (char32_t c : {U' ', U'~', U'\xA0', U'\u2014', U'\u200A', U'\u202F', U'\u3000',
                       U'\U0001F4E1', U'\U0010FFFF'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_FALSE(is_invisible(c));
    }
}

}  // namespace
}  // namespace quorvel
