#include "view/status_label.h"

#include <QFontMetrics>
#include <QPainter>

#include "view/radar_palette.h"

namespace quorvel {

namespace {

QString text_of(const ConnectionStatus& status) {
    const QString port = QString::fromStdString(status.port);
    switch (status.kind) {
        case ConnectionStatus::Kind::opening:
            return QStringLiteral("Opening %1…").arg(port);
        case ConnectionStatus::Kind::connected:
            return port;
        case ConnectionStatus::Kind::unplugged:
            return QStringLiteral("Unplugged");
        case ConnectionStatus::Kind::failed:
            return QStringLiteral("Failed");
        case ConnectionStatus::Kind::no_board:
            break;
    }
    return QStringLiteral("No board");
}

}  // namespace

StatusLabel::StatusLabel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    show_status({});
}

void StatusLabel::show_status(const ConnectionStatus& status) {
    text_ = text_of(status);
    // Green, as the button, only while the board is being read: every other state wants a look.
    colour_ = status.kind == ConnectionStatus::Kind::connected ? RadarPalette::button()
                                                               : RadarPalette::label();
    setToolTip(text_);
    updateGeometry();
    update();
}

QString StatusLabel::shown_text() const {
    return fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
}

QSize StatusLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize StatusLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void StatusLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(colour_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown_text());
}

}  // namespace quorvel
