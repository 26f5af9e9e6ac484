#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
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

// The label of one spoke (at `value` degrees) or one ring (at radial `value`), and the size of its
// text as drawn. A ring's label may slide towards the centre as far as the next ring inwards, at
// radial `inner`, and still read as its own.
struct TickLabel {
    enum class Kind { spoke, ring };
    Kind kind;
    double value;
    QString text;
    QSizeF size;
    double inner = 0.0;
};

// The labels of the spokes every 30 degrees and of the rings at the radial ticks, in the order
// that decides which stay when the canvas has no room for all: the spokes at both ends and
// straight up first, then the other spokes, then the rings from the outermost in.
std::vector<TickLabel> tick_labels(const std::function<QSizeF(const QString&)>& text_size);

// The least space between two placed labels, in pixels: about a space and a half of the default
// font, so that neighbours such as "100" and "0°" never read as one.
inline constexpr double LABEL_CLEARANCE = 6.0;

struct PlacedLabel {
    QString text;
    QRectF rect;
};

// Where the labels go, in the order given. A ring's label that would come within LABEL_CLEARANCE
// of one placed before it slides towards the centre, within its room, until it is clear. A label
// that still would, or that would not fit on the canvas, is left out: on a small canvas some
// labels go rather than run together.
std::vector<PlacedLabel> place_labels(const PolarGeometry& g, const std::vector<TickLabel>& labels);

// Moves `rect` the least distance that puts it wholly inside `bounds` (if it fits).
QRectF keep_inside(QRectF rect, const QRectF& bounds);

}  // namespace quorvel
