#include "view/port_button.h"

#include <QFontMetricsF>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <cmath>

namespace quorvel {

PortButton::PortButton(const QString& label, QWidget* parent) : QPushButton(label, parent) {
    // QFontMetrics' height is the button's own font's, whatever fallback the label needs.
    setFixedHeight(fontMetrics().height() + 2 * PADDING_Y);
}

void PortButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // On the baseline of one line of the button's own font, centred: a point, not a box, so
    // that a fallback font's line height places nothing.
    const QFontMetricsF metrics(font());
    const QPointF baseline((width() - metrics.horizontalAdvance(text())) / 2,
                           std::round((height() - metrics.height()) / 2 + metrics.ascent()));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(baseline, text());
}

}  // namespace quorvel
