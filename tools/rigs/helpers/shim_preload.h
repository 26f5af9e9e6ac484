#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// A pseudo-terminal has no modem lines, so the program's own serial code fails to set DTR on one
// unless the modem shim answers for them. The shim must be loaded before the program starts.

using Environment = std::vector<std::pair<std::string, std::string>>;

// The variables, built on this process's own, that load `shim` into a program started with them
// and have it log DTR and RTS changes to `modem_log` (no log when empty).
Environment modem_shim_environment(const std::string& shim, const std::string& modem_log = "");

// Re-executes the running program with modem_shim_environment set, unless the shim is loaded
// already; returns only once it is. Call it first thing in main, before any thread or Qt object
// exists. Throws when `shim` is missing or the program cannot be started again.
void preload_modem_shim(char** argv, const std::string& shim, const std::string& modem_log = "");

// The shim built or installed with the running program: beside it in a build folder, or in the
// private library folder of an installed one. Empty when there is none.
std::string find_modem_shim();

}  // namespace quorvel
