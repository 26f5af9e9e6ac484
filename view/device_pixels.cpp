#include "view/device_pixels.h"

namespace quorvel {

DeviceRects device_rects(const QRegion& area, const QImage& picture) {
    const double ratio = picture.devicePixelRatio();
    const QRect whole = picture.rect();
    DeviceRects parts;
    for (const QRect& part : area) {
        const QRect device = in_device_pixels(part, ratio).toAlignedRect() & whole;
        if (!device.isEmpty()) {
            parts.append(device);
        }
    }
    return parts;
}

}  // namespace quorvel
