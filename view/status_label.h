#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "view/connection_status.h"

namespace quorvel {

// The strip's short word on the connection, right of the port button. It takes whatever width the
// strip leaves and elides its text to fit, so that it never pushes the button aside or leaves the
// strip at the smallest window.
class StatusLabel : public QWidget {
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void show_status(const ConnectionStatus& status);

    // The whole text, before any eliding.
    const QString& text() const { return text_; }
    const QColor& colour() const { return colour_; }
    // The text as drawn at the label's present width.
    QString shown_text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The state's own words, kept whole however narrow the label, and the port name, which gives
    // way.
    struct Pieces {
        QString before;
        QString port;
        QString after;
    };

    static Pieces pieces_of(const ConnectionStatus& status);

    Pieces pieces_;
    QString text_;
    QColor colour_;
};

}  // namespace quorvel
