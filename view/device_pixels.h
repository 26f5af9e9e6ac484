#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QVarLengthArray>

namespace quorvel {

// `part`, given in logical pixels, in the device pixels of a picture at `ratio`.
inline QRectF in_device_pixels(const QRect& part, double ratio) {
    return {part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio};
}

// Rectangles in device pixels: a frame changes a few dozen rectangles at most, so they stay off
// the heap.
using DeviceRects = QVarLengthArray<QRect, 32>;

// The rectangles of `area`, given in logical pixels, in the device pixels of `picture`, each cut
// to it; none empty.
DeviceRects device_rects(const QRegion& area, const QImage& picture);

}  // namespace quorvel
