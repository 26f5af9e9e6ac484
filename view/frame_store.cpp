#include "view/frame_store.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include "view/device_pixels.h"

namespace quorvel {

bool FrameStore::wanted() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

FrameStore::FrameStore(QWidget& canvas) : canvas_(canvas) {}

FrameStore::~FrameStore() = default;

void FrameStore::show(const QPixmap& picture, const QRegion& changed) {
    QWindow* window = canvas_.window()->windowHandle();
    if (window == nullptr || window->handle() == nullptr) {
        return;
    }
    // The picture covers no more of the canvas than the screens show (see RadarCanvas), nor need
    // the slots.
    const QSize size = picture.deviceIndependentSize().toSize();
    if (!store_ || store_->window() != window) {
        store_ = std::make_unique<QBackingStore>(window);
    }
    const QSize wide(SLOTS * size.width(), size.height());
    if (store_->size() != wide) {
        store_->resize(wide);
    }
    slot_ = (slot_ + 1) % SLOTS;
    const QPoint slot(slot_ * size.width(), 0);

    store_->beginPaint(changed.translated(slot));
    {
        QPainter painter(store_->paintDevice());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const double ratio = picture.devicePixelRatio();
        for (const QRect& part : changed) {
            painter.drawPixmap(part.translated(slot), picture, in_device_pixels(part, ratio));
        }
    }
    store_->endPaint();

    const QPoint at = canvas_.mapTo(canvas_.window(), QPoint(0, 0));
    store_->flush(changed.translated(at), window, slot - at);
}

}  // namespace quorvel
