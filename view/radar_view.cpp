#include "view/radar_view.h"

#include <QCoreApplication>
#include <QEvent>

#include "view/radar_canvas.h"
#include "view/radar_window.h"

namespace quorvel {

RadarView::RadarView(std::function<void()> on_select)
    : root_(std::make_unique<RadarWindow>(std::move(on_select))) {
    root_->show();
}

RadarView::~RadarView() = default;

void RadarView::draw_frame(std::span<const double, CELLS> theta,
                           std::span<const std::int64_t, CELLS> dist, double angle) {
    root_->canvas().draw_frame(theta, dist, angle);
    QCoreApplication::processEvents();
}

void RadarView::pump() {
    // Deferred deletes are not delivered by processEvents() outside an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void RadarView::wait_and_pump() {
    // Nothing wakes a closed window, so sleeping would never end.
    if (is_closed()) {
        pump();
        return;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool RadarView::is_closed() const {
    return root_->is_closed();
}

}  // namespace quorvel
