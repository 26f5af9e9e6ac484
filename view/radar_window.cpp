#include "view/radar_window.h"

#include <xcb/xcb.h>

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "view/radar_canvas.h"
#include "view/radar_palette.h"

namespace quorvel {

namespace {

QString background_rule(const QString& selector, const QColor& colour) {
    return QStringLiteral("%1 { background-color: %2; }").arg(selector, colour.name());
}

// The share of the screen's available area that the first window may take in each direction.
constexpr double MOST_OF_THE_SCREEN = 0.9;

// Whether an X event says that `window` is gone. Qt's xcb platform passes the event on and does
// nothing more, so a window that another client destroyed (`xdotool windowclose`, for one)
// would otherwise go on looking open.
bool destroys(const QByteArray& type, void* message, WId window) {
    if (type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only says that another client sent the event.
    constexpr int SENT_BY_A_CLIENT = 0x80;
    return (event->response_type & ~SENT_BY_A_CLIENT) == XCB_DESTROY_NOTIFY &&
           static_cast<const xcb_destroy_notify_event_t*>(message)->window == window;
}

}  // namespace

QSize fit_to_screen(QSize wanted, QSize available) {
    const auto most = [](int length) { return static_cast<int>(length * MOST_OF_THE_SCREEN); };
    return {std::min(wanted.width(), most(available.width())),
            std::min(wanted.height(), most(available.height()))};
}

RadarWindow::RadarWindow(std::function<void()> on_select)
    : canvas_(new RadarCanvas(this)),
      toolbar_(new QFrame(this)),
      btn_select_(new QPushButton(QStringLiteral("🔌 Select COM Port"), toolbar_)) {
    setWindowTitle(QStringLiteral("Quorvel"));

    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setStyleSheet(
        background_rule(QStringLiteral("QFrame#toolbar"), RadarPalette::toolbar()));
    toolbar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    btn_select_->setObjectName(QStringLiteral("btn_select"));
    btn_select_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: black; border: none;"
                       " padding: 5px 12px; }")
            .arg(RadarPalette::button().name()));
    connect(btn_select_, &QPushButton::clicked, this,
            [action = std::move(on_select)] { action(); });

    auto* strip = new QHBoxLayout(toolbar_);
    strip->setContentsMargins(6, 4, 6, 4);
    strip->addWidget(btn_select_);
    strip->addStretch(1);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(canvas_, 1);
    stack->addWidget(toolbar_, 0);

    resize(fit_to_screen(FIRST_WINDOW_SIZE, screen()->availableGeometry().size()));
}

void RadarWindow::closeEvent(QCloseEvent* event) {
    closed_ = true;
    event->accept();
}

bool RadarWindow::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
    if (destroys(type, message, internalWinId())) {
        closed_ = true;
    }
    return QWidget::nativeEvent(type, message, result);
}

}  // namespace quorvel
