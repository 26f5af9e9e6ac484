#pragma once

#include <memory>

#include "view/device_pixels.h"

class QImage;
class QWidget;

namespace quorvel {

// Puts the canvas's frames on the screen without the window's backing store, where the window
// system makes that worth having; exposes and resizes still go through the window's store.
//
// On X11, Qt's backing store hands its picture to the X server in shared memory, and before
// painting over pixels that it handed over since it last asked, it waits for the server to have
// read them (a GetInputFocus round trip). Every frame paints over the last frame's sweep line, so
// each frame paid that round trip, and its painters, its paint and its flush cost more than the
// frame itself on a small board. This store keeps a shared-memory image of its own, SLOTS canvases
// wide, whose slots the frames use by turns, copies each frame's changed parts into the next slot
// and sends one X request a part from there. It asks whether the server has read the slots after
// each round's last frame and collects the answer before the next round's first frame paints, a
// frame period later, so a frame waits only if the server has not caught up by then.
class FrameStore {
public:
    static constexpr int SLOTS = 3;

    // True where the window system makes the store worth having.
    static bool wanted();

    explicit FrameStore(QWidget& canvas);
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // Puts the `changed` parts of `picture` (device pixels, within it) on the screen; false when
    // the store cannot (the window is not shown yet, or the X server shares no memory), and then
    // the canvas must.
    bool show(const QImage& picture, const DeviceParts& changed);

private:
    struct Shared;

    QWidget& canvas_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace quorvel
