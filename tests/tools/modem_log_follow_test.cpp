#include "tools/programs/modem_shim/modem_log.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace quorvel {

using namespace Qt::StringLiterals;
namespace {

void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text << std::flush;
}

// The board follows the log from where it stands when the board starts.
ModemLog followed_from_now(const std::string& path) {
    ModemLog log(path);
    log.skip_existing();
    return log;
}

TEST(FollowedModemLog, SeesDtrDropOnceAndOnlyInWholeNewLines) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(u"modem.log"_s).toStdString();
    append(path, "100 DTR 0\n");
    ModemLog log = followed_from_now(path);
    EXPECT_FALSE(log.dtr_drops() > 0) << "what the file held before is old news";

    struct Step {
        const char* appended;
        bool dropped;
    };
    const Step steps[] = {
        {"200 DTR 1\n", false},
        {"300 RTS 0\n", false},
        {"400 DTR 0\n", true},
        {"", false},
        {"450 DTR 1\n500 DTR", false},
        {" 0\n", true},
        {"600 DTR 1\n700 DTR 0\n800 DTR 1\n", true},
    };
    for (const Step& step : steps) {
        append(path, step.appended);
        EXPECT_EQ(log.dtr_drops() > 0, step.dropped) << "after \"" << step.appended << '"';
    }
}

TEST(FollowedModemLog, FollowsAFileThatAppearsLater) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(u"modem.log"_s).toStdString();
    ModemLog log = followed_from_now(path);
    EXPECT_FALSE(log.dtr_drops() > 0);
    append(path, "100 DTR 0\n");
    EXPECT_TRUE(log.dtr_drops() > 0);
}

}  // namespace
}  // namespace quorvel
