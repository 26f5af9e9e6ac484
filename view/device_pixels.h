#pragma once

#include <QRect>
#include <QRectF>

namespace quorvel {

// `part`, given in logical pixels, in the device pixels of a picture at `ratio`.
inline QRectF in_device_pixels(const QRect& part, double ratio) {
    return {part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio};
}

}  // namespace quorvel
