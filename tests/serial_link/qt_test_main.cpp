#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Pseudo-terminals have no modem lines, so QtPort's DTR calls fail on them unless the modem shim
// answers. The shim must be loaded before the program starts: re-execute once with it preloaded.
void preload_modem_shim(char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, QUORVEL_MODEM_SHIM) != nullptr) {
        return;
    }
    std::string libraries = QUORVEL_MODEM_SHIM;
    if (preload != nullptr && preload[0] != '\0') {
        libraries = libraries + ":" + preload;
    }
    setenv("LD_PRELOAD", libraries.c_str(), 1);
    // A sanitized build insists on its runtime coming first; the shim does not disturb it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asan_options = asan != nullptr && asan[0] != '\0' ? std::string(asan) + ":" : "";
    setenv("ASAN_OPTIONS", (asan_options + "verify_asan_link_order=0").c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("re-executing with the modem shim");
    std::exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
    preload_modem_shim(argv);
    // Test listing runs outside CTest's environment and has no display either.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
