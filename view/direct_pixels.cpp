#include "view/direct_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorvel {

namespace {

// Each 8-bit channel of `pixel` times `alpha` / 255, rounded, two channels at a time: the
// arithmetic of Qt's own source-over, so that blended and painted markers look the same.
QRgb times_alpha(QRgb pixel, std::uint32_t alpha) {
    std::uint32_t even = (pixel & 0xff00ffU) * alpha;
    even = ((even + ((even >> 8) & 0xff00ffU) + 0x800080U) >> 8) & 0xff00ffU;
    std::uint32_t odd = ((pixel >> 8) & 0xff00ffU) * alpha;
    odd = (odd + ((odd >> 8) & 0xff00ffU) + 0x800080U) & 0xff00ff00U;
    return odd | even;
}

// Where the horizontal line at height `y` crosses the polygon's edges, leftmost and rightmost.
bool span_at(const QPolygonF& polygon, double y, double& left, double& right) {
    left = std::numeric_limits<double>::infinity();
    right = -left;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % polygon.size()];
        if ((a.y() <= y) == (b.y() <= y)) {
            continue;
        }
        const double x = a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
        left = std::min(left, x);
        right = std::max(right, x);
    }
    return left < right;
}

template <typename Kept>
void blend_where(QImage& picture, const QImage& sprite, QPoint corner, const QRect& clip,
                 Kept kept_pixel) {
    const QRect kept = QRect(corner, sprite.size()) & clip & picture.rect();
    const PixelRows rows(picture);
    const uchar* sprite_rows = sprite.constBits();
    const qsizetype sprite_line = sprite.bytesPerLine();
    for (int y = kept.top(); y <= kept.bottom(); ++y) {
        const auto* source =
            reinterpret_cast<const QRgb*>(sprite_rows + (y - corner.y()) * sprite_line);
        QRgb* target = rows[y];
        for (int x = kept.left(); x <= kept.right(); ++x) {
            const QRgb s = source[x - corner.x()];
            const std::uint32_t alpha = qAlpha(s);
            if (alpha == 0 || !kept_pixel(x, y)) {
                continue;
            }
            target[x] = alpha == 255 ? s : s + times_alpha(target[x], 255 - alpha);
        }
    }
}

}  // namespace

void copy_block(const PixelRows& to, QPoint corner, const QImage& from, const QRect& part) {
    const std::size_t row = static_cast<std::size_t>(part.width()) * sizeof(QRgb);
    const qsizetype from_line = from.bytesPerLine();
    const uchar* source =
        from.constBits() + part.y() * from_line + qsizetype{part.x()} * qsizetype{sizeof(QRgb)};
    for (int y = 0; y < part.height(); ++y, source += from_line) {
        std::memcpy(to[corner.y() + y] + corner.x(), source, row);
    }
}

void copy_pixels(QImage& to, const QImage& from, const QRect& part) {
    const QRect kept = part & to.rect() & from.rect();
    if (!kept.isEmpty()) {
        copy_block(PixelRows(to), kept.topLeft(), from, kept);
    }
}

void blend_sprite(QImage& picture, const QImage& sprite, QPoint corner, const QRect& clip) {
    blend_where(picture, sprite, corner, clip, [](int, int) { return true; });
}

void blend_sprite_in_disc(QImage& picture, const QImage& sprite, QPoint corner, const QRect& clip,
                          const HalfDisc& disc) {
    const double r2 = disc.radius * disc.radius;
    blend_where(picture, sprite, corner, clip, [&disc, r2](int x, int y) {
        const double dx = x + 0.5 - disc.centre.x();
        const double dy = y + 0.5 - disc.centre.y();
        return dy <= 0 && dx * dx + dy * dy <= r2;
    });
}

void fill_convex(QImage& picture, const QPolygonF& polygon, QRgb colour) {
    const QRectF bounds = polygon.boundingRect();
    const int top = std::max(0, static_cast<int>(std::floor(bounds.top())));
    const int bottom = std::min(picture.height() - 1, static_cast<int>(std::ceil(bounds.bottom())));
    const PixelRows rows(picture);
    for (int y = top; y <= bottom; ++y) {
        double left = 0;
        double right = 0;
        if (!span_at(polygon, y + 0.5, left, right)) {
            continue;
        }
        // Pixels whose centres x + 0.5 lie in [left, right).
        const int first = std::max(0, static_cast<int>(std::ceil(left - 0.5)));
        const int end = std::min(picture.width(), static_cast<int>(std::ceil(right - 0.5)));
        QRgb* target = rows[y];
        for (int x = first; x < end; ++x) {
            target[x] = colour;
        }
    }
}

}  // namespace quorvel
