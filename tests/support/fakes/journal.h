#pragma once

#include <string>
#include <vector>

namespace quorvel::testing {

// One ordered record of what the fakes were asked to do: "open#1 /dev/x", "wait 0.5", "view", ...
using Journal = std::vector<std::string>;

}  // namespace quorvel::testing
