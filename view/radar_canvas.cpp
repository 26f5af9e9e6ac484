#include "view/radar_canvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "view/device_pixels.h"
#include "view/direct_pixels.h"
#include "view/frame_footprint.h"
#include "view/static_picture.h"

namespace quorvel {

RadarCanvas::RadarCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvas"));
    // Every paint covers what it repaints with the composed picture, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 100);
}

void RadarCanvas::draw_frame(std::span<const double, CELLS> theta,
                             std::span<const std::int64_t, CELLS> dist, double angle) {
    Frame frame{};
    std::copy(theta.begin(), theta.end(), frame.theta.begin());
    std::copy(dist.begin(), dist.end(), frame.dist.begin());
    frame.angle = angle;
    const bool first = !frame_;
    const double before_angle = first ? 0.0 : frame_->angle;
    const DotCentres before_centres = centres_;
    frame_ = frame;
    position_marks(frame);
    // Restoring the whole snapshot would cost a full-canvas copy per frame; restoring only where
    // this frame can differ from the last one leaves the same picture.
    const QRegion changed =
        (first ? frame_footprint(polar_, centres_, angle)
               : change_footprint(polar_, before_centres, before_angle, centres_, angle)) &
        snapshot_area_;
    restore_and_draw(changed);
    // Through the window's backing store, so that whatever Qt shows later (an expose, an
    // uncover, a restore) is this frame and not an older one.
    repaint(changed);
}

void RadarCanvas::restore_and_draw(const QRegion& area) {
    const DeviceRects parts = device_rects(area, picture_);
    for (const QRect& part : parts) {
        copy_pixels(picture_, bg_, part);
    }
    if (frame_) {
        paint_frame(picture_, polar_, dot_, centres_, sweep_, area);
    }
}

void RadarCanvas::copy_part(QPainter& painter, const QImage& from, const QRect& part) {
    // One rectangle as the whole clip keeps Qt on its plain copy; under a many-rectangle clip
    // it blends span by span, several times slower.
    painter.setClipRect(part);
    painter.drawImage(part, from, in_device_pixels(part, from.devicePixelRatio()));
    painter.setClipping(false);
}

void RadarCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    for (const QRect& part : event->region() & snapshot_area_) {
        copy_part(painter, picture_, part);
    }
    for (const QRect& part : event->region() - snapshot_area_) {
        painter.fillRect(part, Qt::black);
    }
}

void RadarCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    take_snapshot();
}

void RadarCanvas::take_snapshot() {
    // No one sees more of the canvas than the screens show. Past that, a window sized from a bad
    // text measurement (Qt's GDI font engine under Wine once measured the button millions of
    // pixels wide) would have the snapshot paint gigabytes and the program hang.
    snapshot_area_ = QRect(QPoint(0, 0), size().boundedTo(screen()->virtualSize()));
    polar_ = fit_half_disc(snapshot_area_.size());
    const double ratio = devicePixelRatioF();
    QImage picture(snapshot_area_.size() * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    paint_static(painter, polar_);
    painter.end();
    bg_ = picture;
    dot_ = make_dot_sprite(ratio);
    // The new snapshot, with the last frame, if any, laid again over it; Qt then repaints it all.
    picture_ = QImage(bg_.size(), QImage::Format_RGB32);
    picture_.setDevicePixelRatio(ratio);
    if (frame_) {
        position_marks(*frame_);
    }
    restore_and_draw(snapshot_area_);
}

void RadarCanvas::position_marks(const Frame& frame) {
    if (frame.theta != directions_theta_ || directions_[0].isNull()) {
        directions_theta_ = frame.theta;
        directions_ = directions_of(frame.theta);
    }
    centres_ = dot_centres(polar_, directions_, frame.dist);
    sweep_ = sweep_band(polar_, frame.angle);
}

}  // namespace quorvel
