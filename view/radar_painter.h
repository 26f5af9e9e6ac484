#pragma once

#include <QPainter>
#include <cstdint>
#include <span>

#include "view/display.h"
#include "view/polar_geometry.h"

namespace quorvel {

// The static picture: black canvas, plot area, grid, tick marks and labels.
void paint_static(QPainter& painter, const PolarGeometry& g);

// One marker per cell at (theta[k], dist[k]); negative distances sit at the centre.
void paint_dots(QPainter& painter, const PolarGeometry& g, std::span<const double, CELLS> theta,
                std::span<const std::int64_t, CELLS> dist);

// The sweep line from the centre to the rim at `degrees`; nothing for a non-finite angle.
void paint_sweep(QPainter& painter, const PolarGeometry& g, double degrees);

}  // namespace quorvel
