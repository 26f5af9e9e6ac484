#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace quorvel::testing {

// A window case's name as GoogleTest takes it: its desktop's and its event's, joined, with every
// character but letters and digits as '_'.
inline std::string case_name(std::string_view desktop, std::string_view event) {
    std::string name = std::string(desktop) + "_" + std::string(event);
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
    }
    return name;
}

}  // namespace quorvel::testing
