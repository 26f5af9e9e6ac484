#include "base/invisible_characters.h"

#include <algorithm>

namespace quorvel {
namespace {

constexpr CodePointRange INVISIBLE_RANGES[] = {
#include "base/invisible_ranges.inc"
};

}  // namespace

bool is_invisible(char32_t c) {
    // The first range that ends at or after `c` is the only one that can hold it.
    const auto* range = std::ranges::lower_bound(INVISIBLE_RANGES, c, {}, &CodePointRange::last);
    return range != std::end(INVISIBLE_RANGES) && range->first <= c;
}

std::span<const CodePointRange> invisible_ranges() {
    return INVISIBLE_RANGES;
}

}  // namespace quorvel
