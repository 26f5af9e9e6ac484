#include "tools/demo/modem_shim_preload.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace quorvel {

namespace {

constexpr std::string_view SHIM_NAME = "libquorvel_modem_shim.so";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string with_item(const std::string& list, char separator, const std::string& item) {
    return list.empty() ? item : list + separator + item;
}

}  // namespace

void preload_modem_shim(char** argv, const std::string& modem_log) {
    const std::string preload = environment("LD_PRELOAD");
    if (preload.find(SHIM_NAME) != std::string::npos) {
        return;
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path shim = self.parent_path() / SHIM_NAME;
    if (!std::filesystem::exists(shim)) {
        throw std::runtime_error("the modem shim is missing: " + shim.string());
    }
    ::setenv("LD_PRELOAD", with_item(preload, ':', shim.string()).c_str(), 1);
    ::setenv("QUORVEL_MODEM_LOG", modem_log.c_str(), 1);
    // AddressSanitizer wants to be loaded first; the shim is built without it and harmless to it.
    ::setenv("ASAN_OPTIONS",
             with_item(environment("ASAN_OPTIONS"), ':', "verify_asan_link_order=0").c_str(), 1);
    ::execv(self.c_str(), argv);
    throw std::system_error(errno, std::generic_category(), "re-executing with the modem shim");
}

std::string modem_log_path() {
    return environment("QUORVEL_MODEM_LOG");
}

}  // namespace quorvel
