#include "core/console_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvel {
namespace {

using std::chrono::milliseconds;

// A console whose writes the test can hold, as a selection in QuickEdit mode holds a Windows
// console's, and read back.
class HeldConsole {
public:
    ConsoleQueue::Writer writer() {
        return [this](std::string_view text) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return !held_; });
            shown_ += text;
            ++writes_;
        };
    }
    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        held_ = false;
        released_.notify_all();
    }
    std::string shown() {
        const std::lock_guard lock(mutex_);
        return shown_;
    }
    int writes() {
        const std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::string shown_;
    int writes_ = 0;
};

TEST(ConsoleQueue, ShowsFlushedLinesInOrderAndKeepsAPartLineForItsEnd) {
    HeldConsole console;
    ConsoleQueue queue(console.writer());
    ConsoleQueueBuffer buffer(queue);
    std::ostream stream(&buffer);
    // Flushed in the middle of a four-byte emoji: no write may carry half of it.
    stream << "🟢 Connected on COM1\n📡 Run" << std::flush;
    ASSERT_TRUE(queue.finish(milliseconds(5000)));
    EXPECT_EQ(console.shown(), "🟢 Connected on COM1\n");
    stream << "ning\n"
           << "\xF0\x9F" << std::flush << "\x9B\x91 Exit\n"
           << std::flush;
    ASSERT_TRUE(queue.finish(milliseconds(5000)));
    EXPECT_EQ(console.shown(), "🟢 Connected on COM1\n📡 Running\n🛑 Exit\n");
    EXPECT_EQ(console.writes(), 3);
}

// The window's thread writes the lines: a held console must not hold it.
TEST(ConsoleQueue, AHeldConsoleHoldsNeitherTheWriterNorTheLinesThatComeMeanwhile) {
    HeldConsole console;
    ConsoleQueue queue(console.writer());
    ConsoleQueueBuffer buffer(queue);
    std::ostream stream(&buffer);
    console.hold();
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string line = "⚠ Runtime error: line " + std::to_string(i) + "\n";
        stream << line << std::flush;
        expected += line;
    }
    EXPECT_FALSE(queue.finish(milliseconds(50))) << "finished while the console was held";
    EXPECT_EQ(console.shown(), "");
    console.release();
    ASSERT_TRUE(queue.finish(milliseconds(5000)));
    EXPECT_EQ(console.shown(), expected);
    EXPECT_EQ(queue.dropped(), 0u);
}

TEST(ConsoleQueue, DropsWhatComesOnceFullAndShowsWhatCameBefore) {
    HeldConsole console;
    console.hold();
    ConsoleQueue queue(console.writer(), 16);
    // The first may already be in the writer's hands, out of the queue.
    queue.push("first line\n");
    queue.push("second line\n");
    queue.push("third\n");
    queue.push("fourth line, too long\n");
    console.release();
    ASSERT_TRUE(queue.finish(milliseconds(5000)));
    const std::string shown = console.shown();
    EXPECT_TRUE(shown.starts_with("first line\n")) << shown;
    EXPECT_EQ(shown.find("fourth"), std::string::npos) << shown;
    EXPECT_EQ(queue.dropped() + shown.size(), std::string("first line\nsecond line\nthird\n"
                                                          "fourth line, too long\n")
                                                  .size());
}

}  // namespace
}  // namespace quorvel
