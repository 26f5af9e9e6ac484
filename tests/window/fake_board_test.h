#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/x_client.h"
#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel::testing {

// The real program against a fake board on the tests' own desktop: the board is a
// pseudo-terminal that the program finds bound over its port in a namespace of its own.
class FakeBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root (a private mount namespace for the fake board)";
        }
        ASSERT_TRUE(x.connected());
    }

    XClient x;
    PseudoTerminal board;
};

}  // namespace quorvel::testing
