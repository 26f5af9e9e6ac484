#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include "view/direct_pixels.h"

namespace quorvel {
namespace {

QImage background() {
    QImage picture(20, 16, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(x * 12, y * 15, 200 - x * 5));
        }
    }
    return picture;
}

// Every alpha from clear to opaque, so that the blend is tested where it rounds, not only where it
// copies or skips.
QImage translucent_sprite() {
    QImage sprite(6, 5, QImage::Format_ARGB32);
    for (int y = 0; y < sprite.height(); ++y) {
        for (int x = 0; x < sprite.width(); ++x) {
            sprite.setPixel(x, y, qRgba(250, 90 + 20 * x, 30 * y, (x * 5 + y) * 255 / 29));
        }
    }
    return sprite.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(DirectPixelsTest, StampLooksAsQPaintersSourceOverAlsoWhereCutByThePicturesEdge) {
    for (const QPoint corner : {QPoint(4, 3), QPoint(-2, -1), QPoint(17, 13)}) {
        QImage painted = background();
        QPainter(&painted).drawImage(corner, translucent_sprite());
        QImage stamped = background();
        stamp(stamped, translucent_sprite(), corner);
        EXPECT_TRUE(stamped == painted) << corner.x() << "," << corner.y();
    }
}

TEST(DirectPixelsTest, StampWithinLeavesPixelsOutsideTheHalfDiscAsTheyWere) {
    const HalfDisc disc{QPointF(10, 10), 6.5};
    QImage sprite(20, 16, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::white);
    QImage picture = background();
    stamp_within(picture, sprite, QPoint(0, 0), disc);
    const QImage before = background();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const double dx = x + 0.5 - 10;
            const double dy = y + 0.5 - 10;
            const bool inside = dy <= 0 && dx * dx + dy * dy <= 6.5 * 6.5;
            EXPECT_EQ(picture.pixel(x, y), inside ? qRgb(255, 255, 255) : before.pixel(x, y))
                << x << "," << y;
        }
    }
}

TEST(DirectPixelsTest, FillConvexFillsExactlyThePixelsWhoseCentresLieInside) {
    // A thin slanted band, as the sweep line is, partly off the picture.
    const QPolygonF band{QPointF(1.3, 14.7), QPointF(23.1, 2.35), QPointF(24.2, 4.15),
                         QPointF(2.4, 16.45)};
    QImage picture = background();
    fill_convex(picture, band, qRgb(1, 2, 3));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool inside = band.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill);
            EXPECT_EQ(picture.pixel(x, y) == qRgb(1, 2, 3), inside) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace quorvel
