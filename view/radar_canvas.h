#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "view/device_pixels.h"
#include "view/display.h"
#include "view/frame_painter.h"
#include "view/polar_geometry.h"

namespace quorvel {

// The plot canvas. It keeps the static picture as a snapshot; a frame restores the snapshot
// where the previous frame drew, draws the dots and the sweep line, and copies what changed to
// the screen.
class RadarCanvas : public QWidget {
    Q_OBJECT

public:
    explicit RadarCanvas(QWidget* parent = nullptr);

    // Restores the snapshot where the previous frame drew, draws this frame and puts it on the
    // screen before returning (a synchronous repaint, not a deferred update).
    void draw_frame(std::span<const double, CELLS> theta, std::span<const std::int64_t, CELLS> dist,
                    double angle);

    const PolarGeometry& polar() const { return polar_; }
    // The static picture at the screen's device pixel ratio; replaced only when the canvas resizes.
    const QImage& snapshot() const { return bg_; }
    // Where the snapshot lies on the canvas: all of it, unless the canvas is larger than the
    // screens.
    QRect snapshot_area() const { return snapshot_area_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Frame {
        std::array<double, CELLS> theta;
        std::array<std::int64_t, CELLS> dist;
        double angle;
    };

    void take_snapshot();
    // Restores the snapshot over `area` in the picture and draws the current frame over it.
    void restore_and_draw(const QRegion& area);
    static void copy_part(QPainter& painter, const QImage& from, const QRect& part);
    // Places the frame's dots and sweep line on the current geometry.
    void position_marks(const Frame& frame);

    // The part of the canvas, from its top left corner, that the snapshot covers; the rest stays
    // black.
    QRect snapshot_area_;
    PolarGeometry polar_;
    QImage bg_;
    // The snapshot with the latest frame drawn over it: what the screen shows, and what every
    // paint copies from.
    QImage picture_;
    QImage dot_;
    // Kept so that an expose or a resize between frames shows the last frame again.
    std::optional<Frame> frame_;
    // The angles hardly ever change, so their sines and cosines are kept between frames.
    std::array<double, CELLS> directions_theta_{};
    Directions directions_{};
    DotCentres centres_{};
    QPolygonF sweep_;
};

}  // namespace quorvel
