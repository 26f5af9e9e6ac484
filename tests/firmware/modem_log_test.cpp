#include "tools/programs/modem_shim/modem_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>

namespace quorvel {
namespace {

class ModemLogTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                (std::string("quorvel-modem-log-") + test->name() + "-" +
                 std::to_string(::getpid()) + ".log");
        std::filesystem::remove(path_);
    }
    void TearDown() override { std::filesystem::remove(path_); }

    void append(std::string_view text) {
        std::ofstream(path_, std::ios::app | std::ios::binary) << text;
    }

    std::filesystem::path path_;
};

TEST_F(ModemLogTest, CountsEachDropOfDtrInWholeLines) {
    ModemLog log(path_);
    EXPECT_EQ(log.dtr_drops(), 0) << "no file yet";

    // The open sequence: both lines asserted at open, then the DTR pulse.
    append("100 DTR 1\n200 RTS 1\n300 DTR 0\n");
    EXPECT_EQ(log.dtr_drops(), 1);
    EXPECT_EQ(log.dtr_drops(), 0) << "lines are read once";

    append("400 DTR 1\n500 RTS 0\n600 DT");
    EXPECT_EQ(log.dtr_drops(), 0) << "RTS does not reset the board";
    append("R 0\n700 DTR 0\n");
    EXPECT_EQ(log.dtr_drops(), 1) << "a line written in two parts counts once, when whole";

    append("800 DTR 1\n900 DTR 0\n1000 DTR 1\n1100 DTR 0\n");
    EXPECT_EQ(log.dtr_drops(), 2);
}

TEST_F(ModemLogTest, ALogThatStartsWithDtrInactiveCountsAsADrop) {
    append("100 DTR 0\n");
    ModemLog log(path_);
    EXPECT_EQ(log.dtr_drops(), 1);
}

TEST_F(ModemLogTest, ReadsALogThatWasEmptiedFromTheTop) {
    append("100 DTR 1\n200 DTR 0\n300 DTR 1\n");
    ModemLog log(path_);
    EXPECT_EQ(log.dtr_drops(), 1);
    std::filesystem::resize_file(path_, 0);
    append("900 DTR 0\n");
    EXPECT_EQ(log.dtr_drops(), 1);
}

}  // namespace
}  // namespace quorvel
