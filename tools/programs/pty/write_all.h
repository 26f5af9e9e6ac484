#pragma once

#include <string_view>

namespace quorvel {

// Writes every byte to `fd`, retrying short and interrupted writes; throws std::system_error when
// the other side has gone.
void write_all(int fd, std::string_view bytes);

}  // namespace quorvel
