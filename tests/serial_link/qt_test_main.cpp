#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tools/rigs/helpers/shim_preload.h"

int main(int argc, char** argv) {
    // QtPort's DTR calls fail on the tests' pseudo-terminals unless the shim answers for them.
    quorvel::preload_modem_shim(argv, QUORVEL_MODEM_SHIM);
    // Test listing runs outside CTest's environment and has no display either.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
