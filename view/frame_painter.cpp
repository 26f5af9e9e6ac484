#include "view/frame_painter.h"

#include <QPainter>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "view/device_pixels.h"
#include "view/direct_pixels.h"
#include "view/radar_palette.h"

namespace quorvel {

namespace {

// Far enough out that a marker lies wholly outside the half-disc.
constexpr double FAR_OUTSIDE = 2.0 * RADIUS_MAX;

enum class InHalfDisc { wholly, partly, not_at_all };

// How much of the marker centred at `c` lies in the half-disc, reckoned by its reach.
InHalfDisc how_far_in(const PolarGeometry& g, QPointF c) {
    const QPointF off = c - g.centre;
    const double from_centre = std::hypot(off.x(), off.y());
    if (from_centre - DOT_REACH > g.radius || off.y() - DOT_REACH > 0) {
        return InHalfDisc::not_at_all;
    }
    return from_centre + DOT_REACH > g.radius || off.y() + DOT_REACH > 0 ? InHalfDisc::partly
                                                                         : InHalfDisc::wholly;
}

QPoint sprite_corner(QPointF centre) {
    return {static_cast<int>(std::floor(centre.x())) - DOT_BOX / 2,
            static_cast<int>(std::floor(centre.y())) - DOT_BOX / 2};
}

// The sweep line is a band 2 px wide; near 0 and 180 degrees half of it would hang below the
// straight edge, where the half-disc ends.
QPolygonF cut_below(const QPolygonF& polygon, double edge) {
    QPolygonF kept;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % polygon.size()];
        if (a.y() <= edge) {
            kept << a;
        }
        if ((a.y() <= edge) != (b.y() <= edge)) {
            const double t = (edge - a.y()) / (b.y() - a.y());
            kept << QPointF(a.x() + t * (b.x() - a.x()), edge);
        }
    }
    return kept;
}

// A frame tests all 181 markers against a region of a few dozen rectangles: in place, not through a
// library call (QRegion::intersects) for each. A region's rectangles come in rows from the top.
bool touches(const DeviceRects& parts, const QRect& box) {
    for (const QRect& part : parts) {
        if (part.top() > box.bottom()) {
            return false;
        }
        if (box.left() <= part.right() && part.left() <= box.right() &&
            box.top() <= part.bottom()) {
            return true;
        }
    }
    return false;
}

// Blends the marker whose sprite lies at `box` only within the restored parts: elsewhere the
// picture shows the markers as they are, in their order, and a marker drawn again there would
// cover a later neighbour that overlaps it.
void blend_marker(QImage& picture, const QImage& dot, const QRect& box, InHalfDisc in_disc,
                  const HalfDisc& disc, const DeviceRects& parts) {
    for (const QRect& part : parts) {
        if (part.top() > box.bottom()) {
            return;
        }
        // In place: QRect's operator& is a library call.
        const QRect clip(
            QPoint(std::max(part.left(), box.left()), std::max(part.top(), box.top())),
            QPoint(std::min(part.right(), box.right()), std::min(part.bottom(), box.bottom())));
        if (clip.left() > clip.right() || clip.top() > clip.bottom()) {
            continue;
        }
        // Markers at a distance of 0 or less sit at the centre, across the straight edge, where
        // every sweep line passes: dozens of them are drawn again in most frames, and testing each
        // of their pixels costs a fraction of a painter's clip.
        if (in_disc == InHalfDisc::wholly) {
            blend_sprite(picture, dot, box.topLeft(), clip);
        } else {
            blend_sprite_in_disc(picture, dot, box.topLeft(), clip, disc);
        }
    }
}

}  // namespace

QImage make_dot_sprite(double ratio) {
    QImage sprite(QSize(DOT_BOX, DOT_BOX) * ratio, QImage::Format_ARGB32_Premultiplied);
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(RadarPalette::dot_edge(), 1.0));
    painter.setBrush(RadarPalette::dot_fill());
    // The edge straddles the outline, so the outline sits half a pen inside the marker size.
    const double half = (DOT_DIAMETER - 1.0) / 2.0;
    painter.drawEllipse(QPointF(DOT_BOX / 2, DOT_BOX / 2), half, half);
    return sprite;
}

Directions directions_of(std::span<const double, CELLS> theta) {
    Directions directions{};
    for (std::size_t k = 0; k < CELLS; ++k) {
        directions[k] = QPointF(std::cos(theta[k]), -std::sin(theta[k]));
    }
    return directions;
}

DotCentres dot_centres(const PolarGeometry& g, const Directions& directions,
                       std::span<const std::int64_t, CELLS> dist) {
    const double scale = g.radius / RADIUS_MAX;
    DotCentres centres{};
    for (std::size_t k = 0; k < CELLS; ++k) {
        const double r = std::clamp(static_cast<double>(dist[k]), 0.0, FAR_OUTSIDE);
        centres[k] = g.centre + directions[k] * (r * scale);
    }
    return centres;
}

QPolygonF sweep_band(const PolarGeometry& g, double degrees) {
    if (!std::isfinite(degrees)) {
        return {};
    }
    const double angle = degrees * std::numbers::pi / 180.0;
    const QPointF tip = to_pixel(g, angle, RADIUS_MAX);
    // Half the line's width, across the line.
    const double half = SWEEP_WIDTH / 2.0;
    const QPointF across(half * std::sin(angle), half * std::cos(angle));
    const QPolygonF band{g.centre + across, tip + across, tip - across, g.centre - across};
    return cut_below(band, g.centre.y());
}

void paint_frame(QImage& picture, const PolarGeometry& g, const QImage& dot,
                 const DotCentres& centres, const QPolygonF& sweep, const QRegion& area) {
    const double ratio = picture.devicePixelRatio();
    const HalfDisc disc{g.centre * ratio, g.radius * ratio};
    const DeviceRects parts = device_rects(area, picture);
    // The same rectangles in logical pixels, where the markers' boxes are found at no cost.
    DeviceRects logical_parts;
    for (const QRect& part : area) {
        logical_parts.append(part);
    }
    for (const QPointF& c : centres) {
        const QPoint corner = sprite_corner(c);
        // Each marker drawn costs far more than this test, and most lie away from the change.
        if (!touches(logical_parts, QRect(corner, QSize(DOT_BOX, DOT_BOX)))) {
            continue;
        }
        const InHalfDisc in_disc = how_far_in(g, c);
        if (in_disc != InHalfDisc::not_at_all) {
            const QPoint at(qRound(corner.x() * ratio), qRound(corner.y() * ratio));
            blend_marker(picture, dot, QRect(at, dot.size()), in_disc, disc, parts);
        }
    }
    if (!sweep.isEmpty()) {
        fill_convex(picture, QTransform::fromScale(ratio, ratio).map(sweep),
                    RadarPalette::sweep().rgb());
    }
}

}  // namespace quorvel
