#pragma once

#include <QRegion>

#include "view/frame_painter.h"
#include "view/polar_geometry.h"

namespace quorvel {

// The canvas area that a frame's dots and sweep line touch, in whole tiles, so that the next
// frame need only restore and repaint that area and its own. Tiles keep the region to a few
// rectangles a row.
QRegion frame_footprint(const PolarGeometry& g, const DotCentres& centres, double degrees);

}  // namespace quorvel
