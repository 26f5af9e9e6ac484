#include <windows.h>

#include <string>
#include <system_error>

#include "tools/rigs/helpers/program_folder.h"

namespace quorvel {

std::filesystem::path program_folder() {
    // The path may be longer than MAX_PATH; a buffer that was too small is filled to the brim.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0) {
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "the program's own path");
        }
        if (length < size) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace quorvel
