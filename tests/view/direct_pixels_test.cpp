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

TEST(DirectPixelsTest, BlendLooksAsQPaintersSourceOverAlsoWhereCutByTheClipOrThePicturesEdge) {
    const QRect whole(0, 0, 20, 16);
    const QRect clip(5, 2, 3, 4);
    for (const QPoint corner : {QPoint(4, 3), QPoint(-2, -1), QPoint(17, 13)}) {
        for (const QRect& kept : {whole, clip}) {
            QImage painted = background();
            QPainter painter(&painted);
            painter.setClipRect(kept);
            painter.drawImage(corner, translucent_sprite());
            painter.end();
            QImage blended = background();
            blend_sprite(blended, translucent_sprite(), corner, kept);
            EXPECT_TRUE(blended == painted)
                << corner.x() << "," << corner.y() << " " << kept.width();
        }
    }
}

TEST(DirectPixelsTest, BlendInDiscLeavesPixelsOutsideTheHalfDiscAsTheyWere) {
    const HalfDisc disc{QPointF(10, 10), 6.5};
    QImage sprite(20, 16, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::white);
    QImage picture = background();
    blend_sprite_in_disc(picture, sprite, QPoint(0, 0), picture.rect(), disc);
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
