#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <vector>

namespace quorvel {

// The outer end of the radial range; 0 is the centre.
inline constexpr double RADIUS_MAX = 100.0;

// Where the half-disc sits on a canvas of a given size, in the canvas's logical pixels.
struct PolarGeometry {
    QRectF canvas;
    // Reaches 4 % beyond every edge of the canvas, so the half-disc can use all of it.
    QRectF axes;
    // The middle of the half-disc's straight edge.
    QPointF centre;
    // Pixels from the centre to the rim, that is to radius RADIUS_MAX.
    double radius = 0.0;
};

// The largest half-disc that fits the axes rectangle with equal scale in x and y, centred in it.
PolarGeometry fit_half_disc(QSizeF canvas);

// `angle` in radians, counter-clockwise from pointing right; `r` on the 0..RADIUS_MAX scale.
QPointF to_pixel(const PolarGeometry& g, double angle, double r);

// The upper half-disc as a closed outline, for the plot area and for clipping.
QPainterPath half_disc_path(const PolarGeometry& g);

// Evenly spaced round values covering [lo, hi] in at most `max_intervals` steps of 1, 2, 2.5 or
// 5 times a power of ten, both ends included when they fall on a step.
std::vector<double> nice_ticks(double lo, double hi, int max_intervals = 5);

// Where the label of the spoke at `degrees` goes: just past the rim, above the straight edge.
QRectF spoke_label_rect(const PolarGeometry& g, double degrees, QSizeF text);

// Where the label of the ring at `value` goes: under the straight edge, just inside the ring.
QRectF ring_label_rect(const PolarGeometry& g, double value, QSizeF text);

// Moves `rect` the least distance that puts it wholly inside `bounds` (if it fits).
QRectF keep_inside(QRectF rect, const QRectF& bounds);

}  // namespace quorvel
