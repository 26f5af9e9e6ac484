#include "view/polar_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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
