#pragma once

#include <string>

namespace quorvel {

// A pseudo-terminal has no modem lines, so the program's own serial code fails to raise DTR on
// one. Re-executes the running program with the modem shim (built beside it) preloaded and its
// log at `modem_log`, unless the shim is loaded already; returns only once it is. Call it first
// thing in main, before any thread or Qt object exists.
void preload_modem_shim(char** argv, const std::string& modem_log);

// The shim's log of DTR and RTS changes in this process, or "" when there is none.
std::string modem_log_path();

}  // namespace quorvel
