#pragma once

#include <QStringList>
#include <functional>
#include <optional>

namespace quorvel::testing {

// CTest's SKIP_RETURN_CODE for the window tests.
inline constexpr int SKIPPED = 77;

// The start of a window test program's main, once GoogleTest has taken its flags: the status to
// end with at once, or nothing to go on. Listing the tests needs no desktop, and is done here;
// otherwise, when any of the programs that `missing_tools` names is missing, it says which and
// returns SKIPPED.
std::optional<int> list_or_skip(const std::function<QStringList()>& missing_tools);

}  // namespace quorvel::testing
