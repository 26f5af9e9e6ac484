#include "core/sample_field.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <system_error>

#include "base/utf8.h"

namespace quorvel {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    return std::ranges::equal(text, lower, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

std::optional<double> special_value(std::string_view text) {
    if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
        return std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(text, "nan")) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::nullopt;
}

std::size_t count_digits(std::string_view text, std::size_t pos) {
    std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) {
        ++pos;
    }
    return pos - start;
}

// True for an unsigned decimal: digits with an optional point (at least one digit on some side of
// it), then optionally e or E, an optional sign and digits. std::from_chars also takes hexadecimal
// and nan(...) forms; checking the whole text first keeps them out.
bool is_unsigned_decimal(std::string_view text) {
    std::size_t pos = count_digits(text, 0);
    std::size_t mantissa_digits = pos;
    if (pos < text.size() && text[pos] == '.') {
        std::size_t fraction = count_digits(text, pos + 1);
        mantissa_digits += fraction;
        pos += 1 + fraction;
    }
    if (mantissa_digits == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        std::size_t exponent = count_digits(text, pos);
        if (exponent == 0) {
            return false;
        }
        pos += exponent;
    }
    return pos == text.size();
}

// Decimal exponent of the leading significant digit, plus one, of a decimal that is not zero:
// positive for magnitudes of 1 and more. Saturates rather than overflowing for absurd exponents.
std::int64_t decimal_magnitude(std::string_view text) {
    constexpr std::int64_t limit = std::int64_t{1} << 40;
    std::size_t exponent_at = std::min(text.find_first_of("eE"), text.size());
    std::string_view mantissa = text.substr(0, exponent_at);
    std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) {
        return std::numeric_limits<std::int64_t>::min();
    }
    std::int64_t magnitude = first < point ? static_cast<std::int64_t>(point - first)
                                           : -static_cast<std::int64_t>(first - point - 1);
    if (exponent_at < text.size()) {
        std::string_view exponent = text.substr(exponent_at + 1);
        bool negative = exponent.front() == '-';
        if (exponent.front() == '+' || exponent.front() == '-') {
            exponent.remove_prefix(1);
        }
        std::int64_t value = 0;
        for (char c : exponent) {
            value = std::min(value * 10 + (c - '0'), limit);
        }
        magnitude += negative ? -value : value;
    }
    return magnitude;
}

std::optional<double> unsigned_decimal(std::string_view text) {
    if (!is_unsigned_decimal(text)) {
        return std::nullopt;
    }
    double value = 0.0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone here; a float parse saturates instead.
        return decimal_magnitude(text) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<double> parse_field(std::string_view field) {
    std::string_view text = trim_whitespace(field);
    bool negative = false;
    // from_chars refuses a leading '+', so the sign is taken off here for both kinds of value.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::optional<double> value = special_value(text);
    if (!value) {
        value = unsigned_decimal(text);
    }
    if (value && negative) {
        *value = -*value;
    }
    return value;
}

}  // namespace quorvel
