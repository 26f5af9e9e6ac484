#include "serial_link/win32_port_error.h"

#include <string_view>

#include "serial_link/win32_text.h"

namespace quorvel {

namespace {

struct ErrorText {
    DWORD code;
    PortStage stage;
    std::string_view text;  // our words, put before the system's message; empty for none
    std::string_view hint;
};

// Windows opens a serial port for one program at a time; whoever holds it, the next open is
// refused with "Access is denied". The one that holds it is nearly always a serial monitor.
constexpr std::string_view HELD_HINT =
    "another program probably holds the port, such as the Arduino IDE's serial monitor: close it";

// USB serial drivers fail every call on a handle whose device was unplugged, with one of these
// codes depending on the driver; a handle that failed so never recovers.
constexpr DWORD GONE_CODES[] = {
    ERROR_ACCESS_DENIED,        ERROR_BAD_COMMAND,   ERROR_DEVICE_REMOVED, ERROR_GEN_FAILURE,
    ERROR_DEVICE_NOT_CONNECTED, ERROR_DEV_NOT_EXIST, ERROR_INVALID_HANDLE, ERROR_NOT_READY,
    ERROR_FILE_NOT_FOUND,       ERROR_BROKEN_PIPE,   ERROR_HANDLE_EOF,
};

constexpr ErrorText ERROR_TEXTS[] = {
    {ERROR_FILE_NOT_FOUND, PortStage::opening, "no such port", ""},
    {ERROR_PATH_NOT_FOUND, PortStage::opening, "no such port", ""},
    {ERROR_ACCESS_DENIED, PortStage::opening, "", HELD_HINT},
    {ERROR_SHARING_VIOLATION, PortStage::opening, "", HELD_HINT},
};

const ErrorText* error_text(DWORD code, PortStage stage) {
    for (const ErrorText& text : ERROR_TEXTS) {
        if (text.code == code && text.stage == stage) {
            return &text;
        }
    }
    return nullptr;
}

}  // namespace

bool device_gone(DWORD code) {
    for (const DWORD gone : GONE_CODES) {
        if (gone == code) {
            return true;
        }
    }
    return false;
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.remove_suffix(1);
    }
    std::string message = text.empty() ? "system error " + std::to_string(code) : to_utf8(text);
    LocalFree(buffer);
    return message;
}

PortError win32_port_error(const std::string& device, DWORD code, PortStage stage) {
    std::string message = device + ": ";
    const ErrorText* text = error_text(code, stage);
    if (stage == PortStage::open && device_gone(code)) {
        message += "device disconnected (" + system_message(code) + ")";
    } else if (text != nullptr && !text->text.empty()) {
        message += std::string(text->text) + " (" + system_message(code) + ")";
    } else {
        message += system_message(code);
    }
    if (text != nullptr && !text->hint.empty()) {
        message += " (";
        message += text->hint;
        message += ')';
    }
    return PortError(message);
}

}  // namespace quorvel
