#include "tools/programs/board/board_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace quorvel {
namespace {

std::vector<Piece> take(BoardStream& stream, std::size_t count) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        pieces.push_back(stream.next());
    }
    return pieces;
}

std::vector<Piece> only(const std::vector<Piece>& pieces, Piece::Kind kind) {
    std::vector<Piece> kept;
    std::copy_if(pieces.begin(), pieces.end(), std::back_inserter(kept),
                 [&](const Piece& p) { return p.kind == kind; });
    return kept;
}

TEST(SweepAngle, GoesUpToOneEightyAndBackByOneDegree) {
    const std::pair<std::uint64_t, int> cases[] = {{0, 0},   {1, 1},   {180, 180}, {181, 179},
                                                   {359, 1}, {360, 0}, {361, 1},   {540, 180}};
    for (const auto& [step, angle] : cases) {
        EXPECT_EQ(sweep_angle(step), angle) << "step " << step;
    }
}

TEST(BoardStream, StartsWithTwoChatterLinesWithoutCommas) {
    BoardStream stream(demo_scene(), 1);
    for (int i = 0; i < 2; ++i) {
        const Piece piece = stream.next();
        EXPECT_EQ(piece.kind, Piece::Kind::chatter);
        EXPECT_EQ(piece.bytes.find(','), std::string::npos) << piece.bytes;
        EXPECT_TRUE(piece.bytes.ends_with("\r\n")) << piece.bytes;
    }
    EXPECT_EQ(stream.next().kind, Piece::Kind::sample);
}

TEST(BoardStream, SendsEachStepOfTheSweepAsAngleCommaDistanceCrLf) {
    BoardStream stream(demo_scene(), 7);
    const auto samples = only(take(stream, 2 + 720), Piece::Kind::sample);
    ASSERT_EQ(samples.size(), 720u);
    for (std::size_t step = 0; step < samples.size(); ++step) {
        const Piece& s = samples[step];
        ASSERT_EQ(s.angle, sweep_angle(step)) << "step " << step;
        EXPECT_EQ(s.bytes, std::to_string(s.angle) + "," + std::to_string(s.distance) + "\r\n");
    }
}

// Near the scene's obstacles with a little noise, and above 100 where nothing echoes: the open
// doorway always, and now and then anywhere.
TEST(BoardStream, ReadsTheSceneWithNoiseAndNoEchoWhereNothingIsThere) {
    const Scene scene = demo_scene();
    BoardStream stream(scene, 11);
    int dropouts = 0;
    int echoes = 0;
    for (const Piece& s : only(take(stream, 2 + 3600), Piece::Kind::sample)) {
        const std::optional<double> range = scene.range_at(s.angle);
        if (!range) {
            EXPECT_GT(s.distance, 100) << "angle " << s.angle;
        } else if (s.distance > 100) {
            ++dropouts;
        } else {
            ++echoes;
            EXPECT_NEAR(s.distance, *range, 3.0) << "angle " << s.angle;
        }
    }
    EXPECT_GT(dropouts, 0);
    EXPECT_LT(dropouts, echoes / 10);
}

TEST(BoardStream, SameSeedGivesTheSameBytesAndAnotherSeedOtherBytes) {
    const Faults all{true, 50, true};
    auto bytes = [&](std::uint32_t seed) {
        BoardStream stream(demo_scene(), seed, all);
        std::string out;
        for (const Piece& p : take(stream, 2000)) {
            out += p.bytes;
        }
        return out;
    };
    EXPECT_EQ(bytes(5), bytes(5));
    EXPECT_NE(bytes(5), bytes(6));
}

TEST(BoardStream, RestartSendsTheChatterAgainAndSweepsFromZero) {
    BoardStream stream(demo_scene(), 3);
    take(stream, 100);
    stream.restart();
    const auto pieces = take(stream, 3);
    EXPECT_EQ(pieces[0].kind, Piece::Kind::chatter);
    EXPECT_EQ(pieces[1].kind, Piece::Kind::chatter);
    EXPECT_EQ(pieces[2].kind, Piece::Kind::sample);
    EXPECT_EQ(pieces[2].angle, 0);
}

// The println mistake: the readings run together, while the chatter, printed in setup(), keeps
// its line ends.
TEST(BoardStream, WithoutLineFeedsTheReadingsRunTogether) {
    BoardStream stream(demo_scene(), 4, {.no_line_feeds = true});
    const auto pieces = take(stream, 2 + 10);
    EXPECT_TRUE(pieces[0].bytes.ends_with("\r\n"));
    EXPECT_TRUE(pieces[1].bytes.ends_with("\r\n"));
    for (std::size_t i = 2; i < pieces.size(); ++i) {
        const Piece& reading = pieces[i];
        ASSERT_EQ(reading.kind, Piece::Kind::sample);
        EXPECT_EQ(reading.bytes,
                  std::to_string(reading.angle) + "," + std::to_string(reading.distance));
    }
}

bool has_non_text_byte(const std::string& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (byte < 0x20 && byte != '\r' && byte != '\n');
    });
}

bool is_bad_line(const std::string& bytes) {
    const bool three_fields = std::count(bytes.begin(), bytes.end(), ',') == 2;
    const bool no_digits = std::none_of(bytes.begin(), bytes.end(), ::isdigit);
    return bytes.ends_with("\r\n") && (three_fields || no_digits);
}

struct FaultCase {
    const char* name;
    Faults faults;
    std::function<bool(const std::string&)> looks_right;
};

// Each fault turns up now and then and looks as it should, and the sweep goes on around it.
TEST(BoardStream, MixesInOnlyTheFaultsAskedFor) {
    const FaultCase cases[] = {
        {"none", {}, [](const std::string&) { return false; }},
        {"garbage", {.garbage = true}, has_non_text_byte},
        {"burst",
         {.burst_bytes = 1000},
         [](const std::string& b) { return b.size() == 1000 && b.find('\n') == b.npos; }},
        {"bad lines", {.bad_lines = true}, is_bad_line},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoardStream stream(demo_scene(), 2, c.faults);
        const auto pieces = take(stream, 5000);
        const auto faults = only(pieces, Piece::Kind::fault);
        if (c.faults.garbage || c.faults.burst_bytes > 0 || c.faults.bad_lines) {
            EXPECT_GT(faults.size(), 2u);
            EXPECT_LT(faults.size(), pieces.size() / 5);
        } else {
            EXPECT_TRUE(faults.empty());
        }
        for (const Piece& f : faults) {
            EXPECT_TRUE(c.looks_right(f.bytes)) << f.bytes;
        }
        const auto samples = only(pieces, Piece::Kind::sample);
        for (std::size_t step = 0; step < samples.size(); ++step) {
            ASSERT_EQ(samples[step].angle, sweep_angle(step)) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace quorvel
