#include <windows.h>

#include "core/console_encoding.h"

namespace quorvel {

// A console shows bytes in its output code page, by default the OEM one (437, 850, ...), which
// turns each byte of an emoji into a character of its own. Output to a pipe or file is untouched.
// Fails harmlessly when the program has no console.
void use_utf8_console() {
    ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace quorvel
