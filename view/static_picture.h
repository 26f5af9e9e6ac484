#pragma once

#include <QPainter>

#include "view/polar_geometry.h"

namespace quorvel {

// The static picture: black canvas, plot area, grid, tick marks and labels.
void paint_static(QPainter& painter, const PolarGeometry& g);

}  // namespace quorvel
