#include "view/radar_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "view/radar_canvas.h"
#include "view/radar_palette.h"

namespace quorvel {

namespace {

QString background_rule(const QString& selector, const QColor& colour) {
    return QStringLiteral("%1 { background-color: %2; }").arg(selector, colour.name());
}

}  // namespace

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

    resize(1000, 650);
}

void RadarWindow::closeEvent(QCloseEvent* event) {
    closed_ = true;
    event->accept();
}

}  // namespace quorvel
