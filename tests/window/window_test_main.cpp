#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "tests/window/desktop.h"
#include "tests/window/test_start.h"

// The desktop comes up before the application object, which connects to it: the tests take their
// screenshots and render their references on the same server as the programs they start.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (const std::optional<int> status =
            quorvel::testing::list_or_skip(quorvel::testing::Desktop::missing_tools)) {
        return *status;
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
