#include "core/console_encoding.h"

namespace quorvel {

// A terminal takes the bytes as they are; its locale is the user's choice.
void use_utf8_console() {}

}  // namespace quorvel
