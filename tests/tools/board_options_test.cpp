#include "tools/programs/board/board_options.h"

#include <gtest/gtest.h>

#include "tools/programs/board/pace.h"

namespace quorvel {

using namespace Qt::StringLiterals;
namespace {

BoardOptions parse(QStringList arguments) {
    arguments.prepend(u"quorvel-board"_s);
    return parse_board_options(arguments);
}

TEST(BoardOptions, DefaultsToAQuietBoardOnStandardOutputAtLineSpeed) {
    const BoardOptions o = parse({});
    EXPECT_FALSE(o.rate);
    EXPECT_FALSE(o.pty);
    EXPECT_FALSE(o.hang_up_after);
    EXPECT_FALSE(o.faults.garbage || o.faults.bad_lines || o.faults.burst_bytes > 0 ||
                 o.faults.no_line_feeds);
}

TEST(BoardOptions, ReadsEveryOption) {
    const BoardOptions o =
        parse({u"--rate"_s, u"12.5"_s, u"--seed"_s, u"4294967295"_s, u"--pty"_s, u"--garbage"_s,
               u"--burst"_s, u"1048576"_s, u"--bad-lines"_s, u"--no-line-feeds"_s,
               u"--hang-up-after"_s, u"2.5"_s, u"--dtr-log"_s, u"/tmp/modem.log"_s});
    EXPECT_EQ(o.rate, 12.5);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_TRUE(o.pty);
    EXPECT_TRUE(o.faults.garbage);
    EXPECT_EQ(o.faults.burst_bytes, 1048576u);
    EXPECT_TRUE(o.faults.bad_lines);
    EXPECT_TRUE(o.faults.no_line_feeds);
    EXPECT_EQ(o.hang_up_after, 2.5);
    EXPECT_EQ(o.dtr_log, "/tmp/modem.log");
    EXPECT_TRUE(parse({u"--help"_s}).help);
}

// Inside the demo the board has no terminal or log of its own; only how it behaves can be asked
// for.
TEST(BoardOptions, TheDemoTakesTheBoardsBehaviourButNotWhereItWrites) {
    const BoardOptions o = parse_board_options(
        {u"quorvel-demo"_s, u"--garbage"_s, u"--bad-lines"_s, u"--burst"_s, u"300"_s, u"--rate"_s,
         u"5"_s, u"--seed"_s, u"8"_s, u"--hang-up-after"_s, u"60"_s},
        BoardHost::demo);
    EXPECT_TRUE(o.faults.garbage);
    EXPECT_TRUE(o.faults.bad_lines);
    EXPECT_EQ(o.faults.burst_bytes, 300u);
    EXPECT_EQ(o.rate, 5.0);
    EXPECT_EQ(o.seed, 8u);
    EXPECT_EQ(o.hang_up_after, 60.0);
    for (const QStringList& own : {QStringList{u"--pty"_s}, {u"--dtr-log"_s, u"/tmp/log"_s}}) {
        EXPECT_THROW(parse_board_options(QStringList{u"quorvel-demo"_s} + own, BoardHost::demo),
                     BoardOptionsError)
            << own.join(u' ').toStdString();
    }
    const std::string help = board_usage(BoardHost::demo);
    EXPECT_NE(help.find("--garbage"), std::string::npos) << help;
    EXPECT_EQ(help.find("--pty"), std::string::npos) << help;
}

TEST(BoardOptions, RefusesValuesThatMakeNoSense) {
    const QStringList cases[] = {
        {u"--rate"_s, u"0"_s},
        {u"--rate"_s, u"-3"_s},
        {u"--rate"_s, u"fast"_s},
        {u"--rate"_s, u"inf"_s},
        {u"--seed"_s, u"-1"_s},
        {u"--seed"_s, u"4294967296"_s},
        {u"--burst"_s, u"0"_s},
        {u"--hang-up-after"_s, u"nan"_s},
        {u"--rate"_s},
        {u"--baud"_s, u"9600"_s},
        {u"stray"_s},
    };
    for (const QStringList& arguments : cases) {
        EXPECT_THROW(parse(arguments), BoardOptionsError) << arguments.join(u' ').toStdString();
    }
}

TEST(Pace, TakesTenBitsPerByteAt9600BaudOrTheSlowerLineRate) {
    struct Case {
        std::size_t bytes;
        bool is_line;
        std::optional<double> rate;
        double seconds;
    };
    const Case cases[] = {
        {7, true, std::nullopt, 7.0 / 960},  // the line's own pace
        {7, true, 10.0, 0.1},                // a slower rate wins
        {7, true, 1e6, 7.0 / 960},           // a faster rate cannot beat the line
        {960, false, 10.0, 1.0},             // a fault's bytes take their time on the wire only
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(pace_seconds(c.bytes, c.is_line, c.rate), c.seconds)
            << c.bytes << " bytes";
    }
}

}  // namespace
}  // namespace quorvel
