/*
 * Looks for a helper beside the program first, then in the folder that QUORVEL_HELPER_DIR_FROM_BIN
 * gives relative to it.
 */
#include "tools/rigs/helpers/helper_path.h"

#include <filesystem>

#include "tools/rigs/helpers/program_folder.h"

namespace quorvel {

std::string find_helper(std::string_view name) {
    const std::filesystem::path program_dir = program_folder();
    for (const std::filesystem::path& dir :
         {program_dir, program_dir / QUORVEL_HELPER_DIR_FROM_BIN}) {
        // Folds any ".." steps textually, without consulting links on disk.
        const std::filesystem::path candidate = (dir / name).lexically_normal();
        if (std::filesystem::exists(candidate)) {
            return candidate.string();
        }
    }
    return {};
}

}  // namespace quorvel
