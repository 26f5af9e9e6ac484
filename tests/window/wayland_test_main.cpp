#include <gtest/gtest.h>

#include "tests/window/test_start.h"
#include "tests/window/weston.h"

// Each test starts a weston of its own; this process draws nothing and needs no display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (const std::optional<int> status =
            quorvel::testing::list_or_skip(quorvel::testing::Weston::missing_tools)) {
        return *status;
    }
    return RUN_ALL_TESTS();
}
