#include <algorithm>
#include <limits>

#include "view/mark_sizes.h"

#include "tests/view/radar_fixture.h"

namespace quorvel::testing {
namespace {

// Pixels beyond a mark's own size where a test of what lies near it still looks.
constexpr double SPARE = 2.0;
// Whole pixels around a marker's centre that its drawing can reach.
constexpr int REACH = static_cast<int>(DOT_REACH);

class RadarFrameTest : public RadarFixture {
protected:
    QImage frame(const Dist& dist, double angle) {
        view_.draw_frame(theta_, dist, angle);
        return on_screen();
    }

    // True when pixel `p` of the canvas lies clearly outside the half-disc.
    bool outside_half_disc(QPoint p) {
        const QPointF off = QPointF(p) + QPointF(0.5, 0.5) - polar().centre;
        return off.y() > 1.0 || std::hypot(off.x(), off.y()) > polar().radius + 1.0;
    }

    // Pixels that differ between two pictures of the canvas, leaving out `ignored`.
    QRect changed_box(const QImage& before, const QImage& after, const QRect& ignored) {
        QRect box;
        for (int y = 0; y < canvas().height(); ++y) {
            for (int x = 0; x < canvas().width(); ++x) {
                if (before.pixel(x, y) != after.pixel(x, y) && !ignored.contains(x, y)) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    }

    // Every pixel outside the half-disc, and every pixel inside it away from the dots (all at
    // `d`) and the sweep line (at `angle`), shows the static picture.
    void expect_only_dots_and_sweep(const QImage& screen, double d, double angle) {
        const QImage picture = snapshot_image();
        const double ring = std::clamp(d, 0.0, 200.0) / 100.0 * polar().radius;
        const QPointF tip = to_pixel(polar(), radians(angle), 100) - polar().centre;
        int strays = 0;
        for (int y = 0; y < canvas().height(); ++y) {
            for (int x = 0; x < canvas().width(); ++x) {
                const QPointF off = QPointF(x + 0.5, y + 0.5) - polar().centre;
                const double along = std::clamp(
                    QPointF::dotProduct(off, tip) / QPointF::dotProduct(tip, tip), 0.0, 1.0);
                const QPointF from_line = off - along * tip;
                const bool near_dots =
                    std::abs(std::hypot(off.x(), off.y()) - ring) < DOT_DIAMETER / 2 + SPARE;
                const bool near_sweep =
                    std::hypot(from_line.x(), from_line.y()) < SWEEP_WIDTH / 2 + SPARE;
                const bool must_be_static =
                    outside_half_disc({x, y}) || (!near_dots && !near_sweep);
                if (must_be_static && screen.pixel(x, y) != picture.pixel(x, y)) {
                    ++strays;
                }
            }
        }
        EXPECT_EQ(strays, 0);
    }
};

TEST_F(RadarFrameTest, DotLandsAtTheComputedPixel) {
    struct Case {
        const char* rule;
        std::size_t cell;
        std::int64_t d;
        double expected_r;
    } cases[] = {
        {"mid range", 30, 50, 50},
        {"left quarter", 135, 75, 75},
        {"0 at the centre", 90, 0, 0},
        {"100 on the rim", 90, 100, 100},
        {"100 on the rim, slanted", 45, 100, 100},
        {"negative at the centre", 120, -20, 0},
    };
    constexpr double SWEEP = 170.0;
    const Dist base = all_at(60);
    const QImage before = frame(base, SWEEP);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Dist moved = base;
        moved[c.cell] = c.d;
        const QImage after = frame(moved, SWEEP);
        const QRect old_dot =
            QRect(pixel_at(c.cell, 60), QSize(1, 1)).adjusted(-REACH, -REACH, REACH, REACH);
        const QRect box = changed_box(before, after, old_dot);
        const QPoint expected = pixel_at(c.cell, c.expected_r);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(expected))
            << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        // The whole marker, neither cut off by its box nor grown past it; at the centre and on
        // the rim the half-disc cuts it.
        const bool whole = c.expected_r > 0 && c.expected_r < 100;
        for (const int side : {box.width(), box.height()}) {
            EXPECT_GE(side, whole ? DOT_DIAMETER - 1 : 1);
            EXPECT_LE(side, DOT_DIAMETER + 1);
        }
        EXPECT_TRUE(colour_near(after, expected, DOT_FILL));
    }
}

TEST_F(RadarFrameTest, SweepStandsAtTheSampleAngle) {
    struct Case {
        const char* rule;
        double angle;
        double not_at;
    } cases[] = {
        {"0 points right", 0, 30},
        {"90 points up", 90, 80},
        {"180 points left", 180, 150},
        {"45.5 keeps its fraction", 45.5, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QImage screen = frame(all_at(1), c.angle);
        for (double r : {20.0, 50.0, 85.0}) {
            EXPECT_TRUE(colour_near(screen, pixel_at(c.angle, r), SWEEP)) << r;
        }
        EXPECT_FALSE(colour_near(screen, pixel_at(c.not_at, 90), SWEEP));
    }
}

TEST_F(RadarFrameTest, SweepIsDrawnOverTheDots) {
    Dist dist = all_at(1);
    dist[90] = 50;
    const QImage screen = frame(dist, 90);
    const QPoint dot = pixel_at(90, 50);
    EXPECT_EQ(screen.pixelColor(dot).name(), SWEEP.name());
    // The dot is still there on either side of the line.
    EXPECT_TRUE(colour_near(screen, dot, DOT_FILL, static_cast<int>(SWEEP_WIDTH / 2) + 1));
}

TEST_F(RadarFrameTest, LaterFrameLeavesNoTraceOfTheEarlierOne) {
    Dist first = all_at(30);
    first[60] = 50;
    frame(first, 20);
    Dist second = all_at(30);
    second[60] = 80;
    const QImage screen = frame(second, 120);

    RadarView fresh([] {});
    testing::settle(fresh);
    fresh.draw_frame(theta_, second, 120);
    QWindow* handle = fresh.window().windowHandle();
    const QImage expected = handle->screen()
                                ->grabWindow(handle->winId())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);

    EXPECT_FALSE(colour_near(screen, pixel_at(60, 50), DOT_FILL));
    EXPECT_FALSE(colour_near(screen, pixel_at(20, 70), SWEEP));
    EXPECT_TRUE(screen == expected);
}

TEST_F(RadarFrameTest, ManyFramesLeaveOnlyTheLastOne) {
    // Scattered dots and sweeps, including the rim, the centre and both ends of the straight
    // edge, so that every part of the canvas gets drawn over and must be restored.
    Dist dist = all_at(1);
    double angle = 0;
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int f = 0; f < 30; ++f) {
        for (int i = 0; i < 40; ++i) {
            dist[next() % CELLS] = static_cast<std::int64_t>(next() % 111) - 5;
        }
        dist[0] = 100;
        dist[180] = f % 2 == 0 ? 100 : 0;
        angle = static_cast<double>(next() % 1801) / 10.0;
        frame(dist, angle);
    }
    const QImage screen = on_screen();

    RadarView fresh([] {});
    testing::settle(fresh);
    fresh.draw_frame(theta_, dist, angle);
    QWindow* handle = fresh.window().windowHandle();
    const QImage expected = handle->screen()
                                ->grabWindow(handle->winId())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(screen == expected);
}

TEST_F(RadarFrameTest, FrameDrawsOnlyDotsAndSweepOverTheStaticPicture) {
    struct Case {
        const char* rule;
        std::int64_t d;
        double angle;
    } cases[] = {
        {"dots mid range", 50, 60},
        {"dots on the rim, sweep along the right edge", 100, 0},
        {"dots on the rim, sweep along the left edge", 100, 180},
        {"distances far beyond the range", std::numeric_limits<std::int64_t>::max(), 90},
        {"negative distances", std::numeric_limits<std::int64_t>::min(), 179.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        expect_only_dots_and_sweep(frame(all_at(c.d), c.angle), static_cast<double>(c.d), c.angle);
    }
}

TEST_F(RadarFrameTest, OnlyAResizeRendersTheStaticPictureAgain) {
    const qint64 start_key = canvas().snapshot().cacheKey();
    frame(all_at(40), 30);
    frame(all_at(50), 60);
    EXPECT_EQ(canvas().snapshot().cacheKey(), start_key);

    window().resize(700, 520);
    settle();
    const QSize size = canvas().size();
    ASSERT_EQ(size.width(), 700);
    const PolarGeometry expected = fit_half_disc(size);
    EXPECT_EQ(polar().centre, expected.centre);
    EXPECT_DOUBLE_EQ(polar().radius, expected.radius);
    EXPECT_NE(canvas().snapshot().cacheKey(), start_key);
    EXPECT_EQ(canvas().snapshot().deviceIndependentSize().toSize(), size);

    const qint64 resized_key = canvas().snapshot().cacheKey();
    Dist dist = all_at(1);
    dist[90] = 50;
    const QImage screen = frame(dist, 10);
    EXPECT_EQ(canvas().snapshot().cacheKey(), resized_key);
    EXPECT_TRUE(colour_near(screen, pixel_at(90, 50), DOT_FILL));
    expect_only_dots_and_sweep(frame(all_at(70), 10), 70, 10);
}

// A canvas far larger than the screens, as a window sized from a bad measurement of the button's
// text would give it, inside a window of ordinary size.
TEST(RadarCanvasBeyondTheScreens, SnapshotAndFramesCoverWhatTheScreensShowAndTheRestIsBlack) {
    QWidget window;
    window.resize(200, 150);
    window.show();
    auto* canvas = new RadarCanvas(&window);
    canvas->show();
    const QSize screens = canvas->screen()->virtualSize();
    canvas->resize(screens.width() * 20, screens.height() * 15);

    EXPECT_EQ(canvas->snapshot_area(), QRect(QPoint(0, 0), screens));
    EXPECT_EQ(canvas->snapshot().deviceIndependentSize().toSize(), screens);
    const PolarGeometry expected = fit_half_disc(screens);
    EXPECT_EQ(canvas->polar().centre, expected.centre);
    EXPECT_DOUBLE_EQ(canvas->polar().radius, expected.radius);

    canvas->draw_frame(make_theta(), all_at(50), 10);
    // Qt leaves whatever a widget that paints opaquely does not paint: magenta shows it.
    const QRect seen(0, 0, screens.width() + 40, screens.height() + 40);
    QImage image(seen.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    canvas->render(&image, QPoint(), QRegion(seen));
    const QPointF dot = to_pixel(canvas->polar(), radians(90), 50);
    EXPECT_TRUE(colour_near(image, dot.toPoint(), DOT_FILL));
    int unpainted = 0;
    int beyond_not_black = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            unpainted += colour == QColor(Qt::magenta);
            beyond_not_black += !canvas->snapshot_area().contains(x, y) && colour != CANVAS;
        }
    }
    EXPECT_EQ(unpainted, 0);
    EXPECT_EQ(beyond_not_black, 0);
}

}  // namespace
}  // namespace quorvel::testing
