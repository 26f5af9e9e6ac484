#include <gtest/gtest.h>

#include <cstdio>

#include "tests/window/weston.h"

namespace {
// CTest's SKIP_RETURN_CODE for these tests.
constexpr int SKIPPED = 77;
}  // namespace

// Each test starts a weston of its own; this process draws nothing and needs no display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const QStringList missing = quorvel::testing::Weston::missing_tools();
    if (!missing.isEmpty()) {
        std::printf("needs %s (tools/install-deps --all installs them)\n",
                    missing.join(QStringLiteral(", ")).toUtf8().constData());
        return SKIPPED;
    }
    return RUN_ALL_TESTS();
}
