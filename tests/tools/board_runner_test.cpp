#include "tools/programs/board/board_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "tests/support/fakes/fake_clock.h"

namespace quorvel {
namespace {

class RecordingSink : public ByteSink {
public:
    void write(std::string_view bytes) override {
        ASSERT_FALSE(hung_up) << "written after the hang-up";
        bytes_ += bytes;
        ++writes;
        if (on_write) {
            on_write(writes);
        }
    }
    void hang_up() override { hung_up = true; }

    const std::string& bytes() const { return bytes_; }
    bool hung_up = false;
    int writes = 0;
    std::function<void(int)> on_write;

private:
    std::string bytes_;
};

long lines_in(const std::string& bytes) {
    return std::count(bytes.begin(), bytes.end(), '\n');
}

TEST(RunBoard, SendsAt9600BaudAndHangsUpMidLine) {
    BoardOptions options;
    options.hang_up_after = 1.0;
    RecordingSink sink;
    testing::FakeClock clock{100.0};
    run_board(options, sink, clock, [] { return false; });
    EXPECT_TRUE(sink.hung_up);
    // 960 bytes a second, plus the line on the wire when the second ran out and half the next.
    EXPECT_GE(sink.bytes().size(), 960u);
    EXPECT_LE(sink.bytes().size(), 960u + 8 + 4);
    EXPECT_TRUE(sink.bytes().starts_with(BoardStream::CHATTER[0]));
    EXPECT_FALSE(sink.bytes().ends_with("\n")) << "the last line is cut off";
}

TEST(RunBoard, SlowsToTheAskedLineRate) {
    BoardOptions options;
    options.rate = 20.0;
    options.hang_up_after = 2.025;
    RecordingSink sink;
    testing::FakeClock clock{100.0};
    run_board(options, sink, clock, [] { return false; });
    EXPECT_EQ(lines_in(sink.bytes()), 41) << "one line each 50 ms, from 0 s to 2 s";
}

TEST(RunBoard, StartsOverWhenReset) {
    BoardOptions options;
    options.hang_up_after = 0.5;
    RecordingSink sink;
    testing::FakeClock clock{100.0};
    bool reset = false;
    sink.on_write = [&](int writes) { reset = writes == 30; };
    run_board(options, sink, clock, [&] { return std::exchange(reset, false); });
    const std::string again = std::string(BoardStream::CHATTER[0]) + BoardStream::CHATTER[1];
    const std::size_t restart = sink.bytes().find(again, 1);
    ASSERT_NE(restart, std::string::npos);
    EXPECT_EQ(sink.bytes().substr(restart + again.size(), 2), "0,");
    EXPECT_EQ(lines_in(sink.bytes().substr(0, restart)), 30);
}

}  // namespace
}  // namespace quorvel
