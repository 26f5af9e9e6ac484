#pragma once

#include <QRegion>

#include "view/frame_painter.h"
#include "view/polar_geometry.h"

namespace quorvel {

// The canvas area that a frame's dots and sweep line touch, in whole tiles, so that the next
// frame need only restore and repaint that area and its own. Tiles keep the region to a few
// rectangles a row.
QRegion frame_footprint(const PolarGeometry& g, const DotCentres& centres, double degrees);

// The tiles in which two frames can differ: around each marker that moved, where it was and where
// it is, and along both sweep lines. Markers that stayed put are drawn again pixel for pixel, so
// the area between them need not be restored.
QRegion change_footprint(const PolarGeometry& g, const DotCentres& before, double before_degrees,
                         const DotCentres& after, double after_degrees);

}  // namespace quorvel
