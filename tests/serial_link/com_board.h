#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// The board behind COM1, as quorvel-wine-com sets it up: bytes written to COM2 come out of COM1,
// and the byte 0xFF unplugs COM1.
class ComBoard {
public:
    ComBoard()
        : handle_(
              CreateFileW(L"\\\\.\\COM2", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
        if (handle_ == INVALID_HANDLE_VALUE) {
            throw std::runtime_error(
                "COM2, the board's side, does not open: run under "
                "quorvel-wine-com");
        }
    }
    ~ComBoard() { CloseHandle(handle_); }
    ComBoard(const ComBoard&) = delete;
    ComBoard& operator=(const ComBoard&) = delete;

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            DWORD written = 0;
            if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                           nullptr)) {
                throw std::runtime_error("writing to COM2 failed");
            }
            bytes.remove_prefix(written);
        }
    }
    void unplug() { write("\xff"); }

private:
    HANDLE handle_;
};

}  // namespace quorvel
