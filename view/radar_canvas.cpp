#include "view/radar_canvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "view/radar_painter.h"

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
    repaint(polar_.axes.toAlignedRect() & rect());
}

void RadarCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    if (bg_.isNull()) {
        painter.fillRect(area, Qt::black);
        return;
    }
    const double ratio = bg_.devicePixelRatio();
    painter.drawPixmap(
        area, bg_,
        QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
    if (!frame_) {
        return;
    }
    painter.setClipPath(clip_);
    paint_dots(painter, polar_, frame_->theta, frame_->dist);
    paint_sweep(painter, polar_, frame_->angle);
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
}

}  // namespace quorvel
