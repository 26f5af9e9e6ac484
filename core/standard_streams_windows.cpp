#include <windows.h>

#include <io.h>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/standard_streams.h"

namespace quorvel {

namespace {

struct StandardStream {
    DWORD handle_id;
    std::FILE* stream;
    const char* mode;
    DWORD access;
};

bool missing(HANDLE handle) {
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

}  // namespace

void open_closed_standard_streams() {
    const StandardStream streams[] = {
        {STD_INPUT_HANDLE, stdin, "r", GENERIC_READ},
        {STD_OUTPUT_HANDLE, stdout, "w", GENERIC_WRITE},
        {STD_ERROR_HANDLE, stderr, "w", GENERIC_WRITE},
    };
    for (const StandardStream& s : streams) {
        if (!missing(::GetStdHandle(s.handle_id))) {
            continue;
        }
        // NUL is Windows' null device.
        const HANDLE null = ::CreateFileW(L"NUL", s.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (missing(null) || !::SetStdHandle(s.handle_id, null)) {
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "NUL for a missing standard handle");
        }
        // The C runtime's stream has no file behind it either (its descriptor is -2).
        if (_fileno(s.stream) < 0 && std::freopen("NUL", s.mode, s.stream) == nullptr) {
            throw std::system_error(errno, std::generic_category(),
                                    "NUL for a closed standard stream");
        }
    }
}

}  // namespace quorvel
