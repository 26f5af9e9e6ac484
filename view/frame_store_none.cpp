#include "view/frame_store.h"

namespace quorvel {

// Other window systems' stores do not wait on the screen before painting: the canvas repaints.
struct FrameStore::Shared {};

bool FrameStore::wanted() {
    return false;
}

FrameStore::FrameStore(QWidget& canvas) : canvas_(canvas) {}

FrameStore::~FrameStore() = default;

bool FrameStore::show(const QImage& /*picture*/, const DeviceParts& /*changed*/) {
    return false;
}

}  // namespace quorvel
