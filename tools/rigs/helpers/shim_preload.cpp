/*
 * Gets the modem shim into a process by setting the dynamic loader's variables and executing the
 * same program again. The loader reads LD_PRELOAD only at program start, so setting it in a
 * running process is not enough. On the second pass the shim's name is found in LD_PRELOAD and the
 * call returns, which ends the cycle.
 */
#include "tools/rigs/helpers/shim_preload.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "tools/rigs/helpers/helper_path.h"

namespace quorvel {

namespace {

// The shim's file must carry this name: under another, the check in preload_modem_shim would not
// match after the exec and the program would restart without end.
constexpr std::string_view SHIM_NAME = "libquorvel_modem_shim.so";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Appends, so existing entries keep their place: "a.so" and "b.so" give "a.so:b.so", and an empty
// list gets no leading separator.
std::string with_item(const std::string& list, char separator, const std::string& item) {
    return list.empty() ? item : list + separator + item;
}

}  // namespace

Environment modem_shim_environment(const std::string& shim, const std::string& modem_log) {
    Environment variables{
        {"LD_PRELOAD", with_item(environment("LD_PRELOAD"), ':', shim)},
        // AddressSanitizer wants its runtime loaded first; the shim is built without it and does
        // not disturb it.
        {"ASAN_OPTIONS", with_item(environment("ASAN_OPTIONS"), ':', "verify_asan_link_order=0")},
    };
    if (!modem_log.empty()) {
        variables.emplace_back("QUORVEL_MODEM_LOG", modem_log);
    }
    return variables;
}

void preload_modem_shim(char** argv, const std::string& shim, const std::string& modem_log) {
    if (environment("LD_PRELOAD").find(SHIM_NAME) != std::string::npos) {
        return;
    }
    if (shim.empty() || !std::filesystem::exists(shim)) {
        throw std::runtime_error("the modem shim " +
                                 (shim.empty() ? std::string(SHIM_NAME) : shim) + " is missing");
    }
    for (const auto& [name, value] : modem_shim_environment(shim, modem_log)) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::execv("/proc/self/exe", argv);
    throw std::system_error(errno, std::generic_category(), "re-executing with the modem shim");
}

std::string find_modem_shim() {
    return find_helper(SHIM_NAME);
}

}  // namespace quorvel
