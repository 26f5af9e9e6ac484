#include "view/status_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "view/radar_palette.h"

namespace quorvel {

namespace {

const QString ELLIPSIS = QStringLiteral("…");

}  // namespace

StatusLabel::Parts StatusLabel::parts_of(const ConnectionStatus& status) {
    const QString port = QString::fromStdString(status.port);
    switch (status.kind) {
        case ConnectionStatus::Kind::opening:
            return {QStringLiteral("Opening "), port, ELLIPSIS};
        case ConnectionStatus::Kind::connected:
            return {{}, port, {}};
        case ConnectionStatus::Kind::unplugged:
            return {QStringLiteral("Unplugged"), {}, {}};
        case ConnectionStatus::Kind::failed:
            return {QStringLiteral("Failed"), {}, {}};
        case ConnectionStatus::Kind::no_board:
            break;
    }
    return {QStringLiteral("No board"), {}, {}};
}

StatusLabel::StatusLabel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    show_status({});
}

void StatusLabel::show_status(const ConnectionStatus& status) {
    parts_ = parts_of(status);
    text_ = parts_.before + parts_.port + parts_.after;
    // Green, as the button, only while the board is being read: every other state wants a look.
    colour_ = status.kind == ConnectionStatus::Kind::connected ? RadarPalette::button()
                                                               : RadarPalette::label();
    setToolTip(text_);
    updateGeometry();
    update();
}

QString StatusLabel::shown_text() const {
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text_) <= width()) {
        return text_;
    }
    if (parts_.port.isEmpty()) {
        return metrics.elidedText(text_, Qt::ElideRight, width());
    }
    // The middle of a port name goes first: its start and its end tell ports apart.
    const int room = width() - metrics.horizontalAdvance(parts_.before + parts_.after);
    const QString port = metrics.elidedText(parts_.port, Qt::ElideMiddle, std::max(room, 0));
    if (!parts_.before.isEmpty() && (port.isEmpty() || port == ELLIPSIS)) {
        return metrics.elidedText(parts_.before.trimmed() + ELLIPSIS, Qt::ElideRight, width());
    }
    return parts_.before + port + parts_.after;
}

QSize StatusLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize StatusLabel::minimumSizeHint() const {
    // The state's words stay readable at the smallest window; only a port name is elided away.
    const QString least = parts_.port.isEmpty() || parts_.before.isEmpty()
                              ? parts_.before
                              : parts_.before.trimmed() + ELLIPSIS;
    return {fontMetrics().horizontalAdvance(least), fontMetrics().height()};
}

void StatusLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(colour_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown_text());
}

}  // namespace quorvel
