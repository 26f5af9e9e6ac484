#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The helper file `name` (a program or library that only Quorvel's own programs start) that was
// built or installed with the running program: beside it in a build folder, or in the private
// folder of an installed one (libexec/quorvel). Empty when there is none.
std::string find_helper(std::string_view name);

}  // namespace quorvel
