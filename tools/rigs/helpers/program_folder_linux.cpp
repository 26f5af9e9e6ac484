/*
 * Takes the parent of the executable that /proc/self/exe links to.
 */
#include "tools/rigs/helpers/program_folder.h"

namespace quorvel {

std::filesystem::path program_folder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace quorvel
