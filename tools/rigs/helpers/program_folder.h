#pragma once

#include <filesystem>

namespace quorvel {

// The folder that holds the running program's executable, however it was started (through a
// link, from another working folder). Throws std::system_error when the system cannot say.
std::filesystem::path program_folder();

}  // namespace quorvel
