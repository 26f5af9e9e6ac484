#include "tests/window/test_start.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quorvel::testing {

std::optional<int> list_or_skip(const std::function<QStringList()>& missing_tools) {
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const QStringList missing = missing_tools();
    if (!missing.isEmpty()) {
        std::printf("needs %s (tools/install-deps --all installs them)\n",
                    missing.join(QStringLiteral(", ")).toUtf8().constData());
        return SKIPPED;
    }
    return std::nullopt;
}

}  // namespace quorvel::testing
