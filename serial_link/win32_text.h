#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Windows' wide (UTF-16) texts and the program's UTF-8. Unpaired surrogates and invalid UTF-8
// become U+FFFD rather than failing: these texts are names and messages, never data.
std::string to_utf8(std::wstring_view wide);
std::wstring to_wide(std::string_view utf8);

}  // namespace quorvel
