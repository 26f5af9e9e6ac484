#pragma once

#include <QBackingStore>
#include <QRegion>
#include <memory>

class QPixmap;
class QWidget;

namespace quorvel {

// Puts the canvas's frames on an X11 screen through a backing store of its own, SLOTS canvases
// wide, whose slots the frames use by turns.
//
// Qt's X11 backing store hands its picture to the X server in shared memory, and before painting
// over pixels that it handed over since it last asked, it waits for the server to have read them
// (a GetInputFocus round trip). Every frame paints over the last frame's sweep line, so each frame
// paid that round trip: the main thread sleeps for the reply and Qt's X event thread wakes to read
// it, two of the three wake-ups a frame at a board's pace. Painting each frame in a slot that the
// frames just before it did not hand over leaves the wait to one frame in SLOTS. A frame puts on
// the screen only what it paints, from the complete picture, so a slot's other pixels may be old.
//
// Other platforms' backing stores do not wait, and the offscreen one would show this store in
// place of the window's, so the canvas keeps its own repaint there (see `wanted`).
class FrameStore {
public:
    static constexpr int SLOTS = 3;

    // True where the window system makes the store worth having.
    static bool wanted();

    explicit FrameStore(QWidget& canvas);
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // Puts `changed` (canvas coordinates) of `picture` on the screen, through the next slot.
    void show(const QPixmap& picture, const QRegion& changed);

private:
    QWidget& canvas_;
    std::unique_ptr<QBackingStore> store_;
    int slot_ = 0;
};

}  // namespace quorvel
