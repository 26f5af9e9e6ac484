#pragma once

#include <QImage>
#include <QPolygonF>
#include <QRegion>
#include <array>
#include <cstdint>
#include <span>

#include "view/display.h"
#include "view/mark_sizes.h"
#include "view/polar_geometry.h"

namespace quorvel {

// Where each cell's marker goes, in canvas pixels.
using DotCentres = std::array<QPointF, CELLS>;

// One marker, pre-rendered in premultiplied ARGB for `ratio` device pixels per logical pixel.
QImage make_dot_sprite(double ratio);

// Unit steps along each angle of theta, screen y pointing down.
using Directions = std::array<QPointF, CELLS>;
Directions directions_of(std::span<const double, CELLS> theta);

// The marker of dist[k] in direction k; negative distances sit at the centre.
DotCentres dot_centres(const PolarGeometry& g, const Directions& directions,
                       std::span<const std::int64_t, CELLS> dist);

// The sweep line's band from the centre to the rim at `degrees`, cut off at the straight edge;
// empty when the angle is not finite.
QPolygonF sweep_band(const PolarGeometry& g, double degrees);

// The markers, and over them the sweep line, all within the half-disc, drawn into the RGB32
// `picture` at its device pixel ratio. The markers are drawn only within `area`: elsewhere the
// picture already shows them as they are.
void paint_frame(QImage& picture, const PolarGeometry& g, const QImage& dot,
                 const DotCentres& centres, const QPolygonF& sweep, const QRegion& area);

}  // namespace quorvel
