#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/tables.h"
#include "view/device_pixels.h"
#include "view/direct_pixels.h"
#include "view/frame_footprint.h"
#include "view/frame_painter.h"
#include "view/mark_sizes.h"

namespace quorvel {
namespace {

// The device pixel ratios that screens have: whole, and the fractional scales of desktops.
constexpr double RATIOS[] = {1.0, 1.25, 1.5, 2.0};

// Where a sprite's opaque pixels lie.
QRect marker_extent(const QImage& sprite) {
    QRect extent;
    for (int y = 0; y < sprite.height(); ++y) {
        for (int x = 0; x < sprite.width(); ++x) {
            if (qAlpha(sprite.pixel(x, y)) != 0) {
                extent |= QRect(x, y, 1, 1);
            }
        }
    }
    return extent;
}

TEST(FrameMarksTest, SpriteHoldsTheWholeMarkerAtItsDiameter) {
    for (const double ratio : RATIOS) {
        SCOPED_TRACE(ratio);
        const QImage sprite = make_dot_sprite(ratio);
        const QRect extent = marker_extent(sprite);
        ASSERT_FALSE(extent.isEmpty());
        // A marker cut off by its box touches the box's edge, and is smaller than its diameter.
        EXPECT_TRUE(sprite.rect().adjusted(1, 1, -1, -1).contains(extent));
        const double diameter = DOT_DIAMETER * ratio;
        for (const int side : {extent.width(), extent.height()}) {
            EXPECT_GE(side, diameter - 1.0);
            EXPECT_LE(side, diameter + 1.0);
        }
    }
}

// A picture whose every pixel differs from its neighbours, so that any pixel left over from an
// earlier frame shows.
QImage background(QSize logical, double ratio) {
    QImage picture(logical * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(x % 251, y % 241, (x * 7 + y * 3) % 239));
        }
    }
    return picture;
}

struct Marks {
    DotCentres centres;
    QPolygonF sweep;
    double angle;
};

Marks marks_of(const PolarGeometry& g, const DistTable& dist, double angle) {
    return {dot_centres(g, directions_of(make_theta()), dist), sweep_band(g, angle), angle};
}

// What the canvas does for each frame: restores the background over `area` and draws the marks
// over it there.
void compose(QImage& picture, const QImage& bg, const PolarGeometry& g, const Marks& marks,
             const QRegion& area) {
    for (const QRect& part : device_rects(area, picture)) {
        copy_pixels(picture, bg, part);
    }
    paint_frame(picture, g, make_dot_sprite(picture.devicePixelRatio()), marks.centres, marks.sweep,
                area);
}

// Pixels of two pictures of one size that differ.
int differing_pixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return count;
}

// Frame after frame restored only where the frames can differ, as on the screen, against each
// frame drawn afresh: a footprint that misses part of a mark leaves a trail of it.
TEST(FrameMarksTest, FramesRestoredOnlyWhereTheyChangeLeaveNoTrail) {
    for (const double ratio : RATIOS) {
        for (const QSize size : {QSize(1000, 600), QSize(363, 251)}) {
            SCOPED_TRACE(::testing::Message()
                         << ratio << " " << size.width() << "x" << size.height());
            const PolarGeometry g = fit_half_disc(size);
            const QImage bg = background(size, ratio);
            DistTable dist{};
            dist.fill(1);
            Marks before = marks_of(g, dist, 0);
            QImage screen = bg;
            compose(screen, bg, g, before, frame_footprint(g, before.centres, before.angle));
            std::uint32_t seed = 11;
            const auto next = [&seed] {
                seed = seed * 1664525U + 1013904223U;
                return seed >> 8;
            };
            for (int f = 0; f < 12; ++f) {
                for (int i = 0; i < 30; ++i) {
                    dist[next() % CELLS] = static_cast<std::int64_t>(next() % 115) - 5;
                }
                dist[0] = 100;
                dist[180] = f % 2 == 0 ? 100 : 0;
                const Marks after = marks_of(g, dist, static_cast<double>(next() % 1801) / 10.0);
                compose(
                    screen, bg, g, after,
                    change_footprint(g, before.centres, before.angle, after.centres, after.angle));
                QImage fresh = bg;
                compose(fresh, bg, g, after, QRegion(QRect(QPoint(0, 0), size)));
                ASSERT_EQ(differing_pixels(screen, fresh), 0) << "frame " << f;
                before = after;
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
