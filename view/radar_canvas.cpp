#include "view/radar_canvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "view/frame_footprint.h"
#include "view/static_picture.h"

namespace quorvel {

RadarCanvas::RadarCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvas"));
    // Every paint covers the whole widget with the snapshot, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 100);
}

void RadarCanvas::draw_frame(std::span<const double, CELLS> theta,
                             std::span<const std::int64_t, CELLS> dist, double angle) {
    Frame frame{};
    std::copy(theta.begin(), theta.end(), frame.theta.begin());
    std::copy(dist.begin(), dist.end(), frame.dist.begin());
    frame.angle = angle;
    frame_ = frame;
    // Restoring the whole snapshot would cost a full-canvas copy per frame; restoring only what
    // the last frame covered leaves the same picture.
    place(frame);
    const QRegion now = frame_footprint(polar_, centres_, angle);
    repaint((drawn_ | now) & rect());
    drawn_ = now;
}

void RadarCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (bg_.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    const double ratio = bg_.devicePixelRatio();
    for (const QRect& area : event->region()) {
        painter.drawPixmap(area, bg_,
                           QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio,
                                  area.height() * ratio));
    }
    if (frame_) {
        paint_frame(painter, polar_, clip_, dot_, centres_, sweep_);
    }
}

void RadarCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    take_snapshot();
}

void RadarCanvas::take_snapshot() {
    polar_ = fit_half_disc(size());
    clip_ = half_disc_path(polar_);
    const double ratio = devicePixelRatioF();
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    paint_static(painter, polar_);
    painter.end();
    bg_ = picture;
    dot_ = make_dot_sprite(ratio);
    // The resize repaints the whole canvas, last frame included, at the new size.
    drawn_ = QRegion();
    if (frame_) {
        place(*frame_);
        drawn_ = frame_footprint(polar_, centres_, frame_->angle);
    }
}

void RadarCanvas::place(const Frame& frame) {
    if (frame.theta != theta_seen_ || directions_[0].isNull()) {
        theta_seen_ = frame.theta;
        directions_ = directions_of(frame.theta);
    }
    centres_ = dot_centres(polar_, directions_, frame.dist);
    sweep_ = sweep_band(polar_, frame.angle);
}

}  // namespace quorvel
