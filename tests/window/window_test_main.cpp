#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "tests/window/desktop.h"

namespace {
// CTest's SKIP_RETURN_CODE for these tests.
constexpr int SKIPPED = 77;
}  // namespace

// The desktop comes up before the application object, which connects to it: the tests take their
// screenshots and render their references on the same server as the programs they start.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const QStringList missing = quorvel::testing::Desktop::missing_tools();
    if (!missing.isEmpty()) {
        std::printf("needs %s (tools/install-deps --all installs them)\n",
                    missing.join(QStringLiteral(", ")).toUtf8().constData());
        return SKIPPED;
    }
    const std::unique_ptr<quorvel::testing::Desktop> desktop = quorvel::testing::Desktop::start();
    if (!desktop) {
        std::puts("the X server or the window manager did not start");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    quorvel::testing::Desktop::current = desktop.get();
    return RUN_ALL_TESTS();
}
