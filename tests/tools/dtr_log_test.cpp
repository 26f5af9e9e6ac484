#include "tools/board/dtr_log.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace quorvel {
namespace {

void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text << std::flush;
}

TEST(DtrLog, SeesDtrDropOnceAndOnlyInWholeNewLines) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(u"modem.log"_qs).toStdString();
    append(path, "100 DTR 0\n");
    DtrLog log(path);
    EXPECT_FALSE(log.dropped()) << "what the file held before is old news";

    struct Step {
        const char* appended;
        bool dropped;
    };
    const Step steps[] = {
        {"200 DTR 1\n", false},
        {"300 RTS 0\n", false},
        {"400 DTR 0\n", true},
        {"", false},
        {"500 DTR", false},
        {" 0\n", true},
        {"600 DTR 0\n700 DTR 1\n", true},
    };
    for (const Step& step : steps) {
        append(path, step.appended);
        EXPECT_EQ(log.dropped(), step.dropped) << "after \"" << step.appended << '"';
    }
}

TEST(DtrLog, FollowsAFileThatAppearsLater) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(u"modem.log"_qs).toStdString();
    DtrLog log(path);
    EXPECT_FALSE(log.dropped());
    append(path, "100 DTR 0\n");
    EXPECT_TRUE(log.dropped());
}

}  // namespace
}  // namespace quorvel
