#pragma once

#include <optional>
#include <string_view>

namespace quorvel {

// Reads one comma-separated piece of a sample line: optional whitespace, a decimal number with an
// optional sign, point and exponent (5, 5., .5, 5.5e-3) or inf / infinity / nan in any letter
// case, optional whitespace. Nothing for anything else. Magnitudes beyond the range of a double
// become infinity, those below it zero, as a float parse gives them.
std::optional<double> parse_field(std::string_view field);

}  // namespace quorvel
