#include "serial_link/line_gatherer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr double GAP = LineGatherer::LINE_GAP;

// What take_line gives after a look at `now` that found nothing more, as one list: the lines, and
// "<too long>" in the place of each report.
std::vector<std::string> take_all(LineGatherer& gatherer, double now) {
    gatherer.add({}, now);
    std::vector<std::string> taken;
    for (;;) {
        try {
            std::optional<std::string> line = gatherer.take_line();
            if (!line) {
                return taken;
            }
            taken.push_back(*line);
        } catch (const LineTooLongError&) {
            taken.push_back("<too long>");
        }
    }
}

TEST(LineGatherer, EndsLinesAtLineFeedsWhereverTheBytesAreCut) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;  // arriving at one moment
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"two lines at once", {"90,42\n45,7\n"}, {"90,42\n", "45,7\n"}},
        {"a byte at a time", {"9", "0", ",", "4", "2", "\n"}, {"90,42\n"}},
        {"cut across lines", {"90,4", "2\n45", ",7\n1"}, {"90,42\n", "45,7\n"}},
        {"carriage return kept, not an end", {"90 , 50\r\n1\r2\n"}, {"90 , 50\r\n", "1\r2\n"}},
        {"empty lines", {"\n\n"}, {"\n", "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineGatherer gatherer;
        for (const std::string& piece : c.pieces) {
            gatherer.add(piece, 10.0);
        }
        EXPECT_EQ(take_all(gatherer, 10.0), c.lines);
    }
}

TEST(LineGatherer, ALineEndsOneGapAfterItsLastByte) {
    LineGatherer gatherer;
    EXPECT_EQ(gatherer.line_due(), std::nullopt);
    gatherer.add("12,", 10.0);
    gatherer.add("34", 10.9);
    EXPECT_EQ(gatherer.line_due(), 10.9 + GAP) << "each byte restarts the gap";
    gatherer.add({}, 10.9 + GAP - 0.001);
    EXPECT_EQ(gatherer.take_line(), std::nullopt);
    gatherer.add({}, 10.9 + GAP);
    EXPECT_EQ(gatherer.take_line(), "12,34");
    EXPECT_EQ(gatherer.line_due(), std::nullopt);
}

TEST(LineGatherer, OnlyALookThatFindsNothingAfterTheGapEndsTheLine) {
    struct Case {
        const char* name;
        std::vector<double> empty_looks;  // between "12," at 10 s and "34\n" at 20 s
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // A busy machine or an open dialog kept the reader away: the board may well have sent
        // the rest at once, and "12," alone would read as a wrong sample.
        {"the reader came late", {}, {"12,34\n"}},
        {"the reader looked within the gap", {10.5, 10.0 + GAP - 0.001}, {"12,34\n"}},
        {"the reader found the board silent", {10.0 + GAP}, {"12,", "34\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineGatherer gatherer;
        gatherer.add("12,", 10.0);
        for (const double look : c.empty_looks) {
            gatherer.add({}, look);
        }
        gatherer.add("34\n", 20.0);
        EXPECT_EQ(take_all(gatherer, 20.0), c.lines);
    }
}

TEST(LineGatherer, ALineOfTheLimitWithItsLineFeedIsWhole) {
    LineGatherer gatherer;
    const std::string longest = std::string(Port::MAX_LINE - 1, '9') + "\n";
    gatherer.add(longest, 10.0);
    EXPECT_EQ(take_all(gatherer, 10.0), std::vector<std::string>{longest});
}

TEST(LineGatherer, AnOverLongLineIsReportedOnceAndItsRestDroppedAsItArrives) {
    LineGatherer gatherer;
    // Cut at the limit, its tail would read as "140,44".
    gatherer.add("140," + std::string(Port::MAX_LINE - 4, '0'), 10.0);
    EXPECT_EQ(take_all(gatherer, 10.0), std::vector<std::string>{"<too long>"});
    for (int piece = 0; piece < 2000; ++piece) {
        gatherer.add("1,2", 10.0 + piece * 0.1);
        ASSERT_EQ(take_all(gatherer, 10.0 + piece * 0.1), std::vector<std::string>{});
    }
    gatherer.add("44\n90,42\n", 210.0);
    EXPECT_EQ(take_all(gatherer, 210.0), std::vector<std::string>{"90,42\n"});
}

TEST(LineGatherer, ReportsComeInTheirPlaceAmongTheLines) {
    LineGatherer gatherer;
    gatherer.add("1,1\n" + std::string(Port::MAX_LINE, 'x') + "\n2,2\n", 10.0);
    EXPECT_EQ(take_all(gatherer, 10.0), (std::vector<std::string>{"1,1\n", "<too long>", "2,2\n"}));
}

// A board that never ends its lines stops sending for a while, then sends one real line.
TEST(LineGatherer, TheGapAlsoEndsTheDroppingOfAnOverLongLine) {
    LineGatherer gatherer;
    gatherer.add(std::string(Port::MAX_LINE + 10, '1'), 10.0);
    EXPECT_EQ(take_all(gatherer, 10.0), std::vector<std::string>{"<too long>"});
    EXPECT_EQ(gatherer.line_due(), 10.0 + GAP) << "the dropping needs a look at the gap to end";
    gatherer.add({}, 10.0 + GAP);
    gatherer.add("90,42\n", 11.0 + GAP);
    EXPECT_EQ(take_all(gatherer, 11.0 + GAP), std::vector<std::string>{"90,42\n"});
}

TEST(LineGatherer, OnlyTheFirstOverLongReportSinceClearCarriesTheHint) {
    const std::string plain = "line longer than 1024 bytes was dropped";
    const std::string hinted =
        plain + " (the board seems to end no reading with a line feed: use Serial.println)";
    const std::string over(Port::MAX_LINE + 1, '1');
    LineGatherer gatherer;
    std::vector<std::string> reports;
    const auto report = [&] {
        gatherer.add(over + "\n", 10.0);
        try {
            gatherer.take_line();
        } catch (const LineTooLongError& e) {
            reports.push_back(e.what());
        }
    };
    report();
    report();
    gatherer.clear();
    report();
    EXPECT_EQ(reports, (std::vector<std::string>{hinted, plain, hinted}));
}

TEST(LineGatherer, ClearForgetsLinesThePartialAndAnOverLongLine) {
    LineGatherer gatherer;
    gatherer.add("1,1\n2,", 10.0);
    gatherer.clear();
    EXPECT_EQ(gatherer.line_due(), std::nullopt);
    EXPECT_EQ(take_all(gatherer, 20.0), std::vector<std::string>{});

    gatherer.add(std::string(Port::MAX_LINE, '1'), 30.0);
    gatherer.clear();
    gatherer.add("3,3\n", 30.0);
    EXPECT_EQ(take_all(gatherer, 30.0), std::vector<std::string>{"3,3\n"});
}

}  // namespace
}  // namespace quorvel
