#include "view/polar_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace quorvel {

namespace {

// Space between the rim or the straight edge and a label.
constexpr double LABEL_GAP = 4.0;

}  // namespace

PolarGeometry fit_half_disc(QSizeF canvas) {
    PolarGeometry g;
    g.canvas = QRectF(QPointF(0, 0), canvas);
    const double w = canvas.width();
    const double h = canvas.height();
    g.axes = QRectF(-0.04 * w, -0.04 * h, 1.08 * w, 1.08 * h);
    // The half-disc's bounding box is twice as wide as it is tall.
    g.radius = std::max(0.0, std::min(g.axes.width() / 2.0, g.axes.height()));
    g.centre = QPointF(g.axes.center().x(), g.axes.center().y() + g.radius / 2.0);
    return g;
}

QPointF to_pixel(const PolarGeometry& g, double angle, double r) {
    const double pixels = r / RADIUS_MAX * g.radius;
    return {g.centre.x() + pixels * std::cos(angle), g.centre.y() - pixels * std::sin(angle)};
}

QPainterPath half_disc_path(const PolarGeometry& g) {
    const QRectF disc(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
    QPainterPath path;
    path.moveTo(g.centre);
    path.arcTo(disc, 0.0, 180.0);
    path.closeSubpath();
    return path;
}

std::vector<double> nice_ticks(double lo, double hi, int max_intervals) {
    if (!(hi > lo) || max_intervals < 1) {
        return {lo};
    }
    const double raw = (hi - lo) / max_intervals;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    constexpr std::array multiples{1.0, 2.0, 2.5, 5.0, 10.0};
    double step = 10.0 * decade;
    for (double m : multiples) {
        // The tolerance keeps 100/5 = 20 from rounding up to the next multiple.
        if (m * decade >= raw * (1 - 1e-9)) {
            step = m * decade;
            break;
        }
    }
    std::vector<double> ticks;
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    for (double i = first; i <= last; ++i) {
        ticks.push_back(i * step);
    }
    return ticks;
}

QRectF spoke_label_rect(const PolarGeometry& g, double degrees, QSizeF text) {
    const double angle = degrees * std::numbers::pi / 180.0;
    // Far enough out that the label's nearest corner clears the rim.
    const double reach = g.radius + LABEL_GAP + 0.5 * std::hypot(text.width(), text.height());
    const QPointF anchor(g.centre.x() + reach * std::cos(angle),
                         g.centre.y() - reach * std::sin(angle));
    QRectF rect(QPointF(0, 0), text);
    rect.moveCenter(anchor);
    if (rect.bottom() > g.centre.y() - LABEL_GAP) {
        rect.moveBottom(g.centre.y() - LABEL_GAP);
    }
    return keep_inside(rect, g.canvas);
}

QRectF ring_label_rect(const PolarGeometry& g, double value, QSizeF text) {
    const QPointF on_edge = to_pixel(g, 0.0, value);
    QRectF rect(QPointF(0, 0), text);
    // Ending at the ring rather than centred on it keeps the outer label clear of its
    // neighbour when the canvas edge pushes it inwards.
    rect.moveRight(on_edge.x() - LABEL_GAP / 2);
    rect.moveTop(g.centre.y() + LABEL_GAP);
    return keep_inside(rect, g.canvas);
}

std::vector<TickLabel> tick_labels(const std::function<QSizeF(const QString&)>& text_size) {
    std::vector<TickLabel> labels;
    for (double degrees : {0.0, 180.0, 90.0, 30.0, 150.0, 60.0, 120.0}) {
        const QString text = QString::number(degrees) + QChar(0x00b0);
        labels.push_back({TickLabel::Kind::spoke, degrees, text, text_size(text)});
    }
    const std::vector<double> rings = nice_ticks(0.0, RADIUS_MAX);
    for (std::size_t i = rings.size(); i-- > 1;) {
        const QString text = QString::number(rings[i]);
        labels.push_back({TickLabel::Kind::ring, rings[i], text, text_size(text), rings[i - 1]});
    }
    return labels;
}

namespace {

// The placed label that `rect` would come too close to, if any.
const PlacedLabel* crowding(const std::vector<PlacedLabel>& placed, const QRectF& rect) {
    const QRectF with_room =
        rect.adjusted(-LABEL_CLEARANCE, -LABEL_CLEARANCE, LABEL_CLEARANCE, LABEL_CLEARANCE);
    const auto near = std::find_if(placed.begin(), placed.end(), [&](const PlacedLabel& p) {
        return with_room.intersects(p.rect);
    });
    return near == placed.end() ? nullptr : &*near;
}

// A ring's label moved left of whatever it crowds, while it stays right of the next ring inwards;
// nothing when it runs out of room.
std::optional<QRectF> slide_clear(const PolarGeometry& g, const TickLabel& ring, QRectF rect,
                                  const std::vector<PlacedLabel>& placed) {
    const double leftmost = to_pixel(g, 0.0, ring.inner).x() + LABEL_GAP / 2;
    for (const PlacedLabel* near = crowding(placed, rect); near != nullptr;
         near = crowding(placed, rect)) {
        rect.moveRight(near->rect.left() - LABEL_CLEARANCE - 0.5);
        if (rect.left() < leftmost) {
            return std::nullopt;
        }
    }
    return rect;
}

}  // namespace

std::vector<PlacedLabel> place_labels(const PolarGeometry& g,
                                      const std::vector<TickLabel>& labels) {
    std::vector<PlacedLabel> placed;
    for (const TickLabel& label : labels) {
        std::optional<QRectF> rect;
        if (label.kind == TickLabel::Kind::spoke) {
            rect = spoke_label_rect(g, label.value, label.size);
            if (crowding(placed, *rect) != nullptr) {
                rect.reset();
            }
        } else {
            rect = slide_clear(g, label, ring_label_rect(g, label.value, label.size), placed);
        }
        if (rect && g.canvas.contains(*rect)) {
            placed.push_back({label.text, *rect});
        }
    }
    return placed;
}

QRectF keep_inside(QRectF rect, const QRectF& bounds) {
    if (rect.right() > bounds.right()) {
        rect.moveRight(bounds.right());
    }
    if (rect.left() < bounds.left()) {
        rect.moveLeft(bounds.left());
    }
    if (rect.bottom() > bounds.bottom()) {
        rect.moveBottom(bounds.bottom());
    }
    if (rect.top() < bounds.top()) {
        rect.moveTop(bounds.top());
    }
    return rect;
}

}  // namespace quorvel
