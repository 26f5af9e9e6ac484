#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

namespace {
// CTest's SKIP_RETURN_CODE for these tests.
constexpr int SKIPPED = 77;
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the binary outside CTest's environment, and may have no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // CTest's run of the frames on X11 (see CMakeLists.txt) is skipped without an X server.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !qEnvironmentVariableIsSet("DISPLAY")) {
        std::puts("needs an X display");
        return SKIPPED;
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
