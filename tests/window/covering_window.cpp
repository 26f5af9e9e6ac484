#include "tests/window/covering_window.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

#include "tests/window/screen.h"
#include "tests/window/waiting.h"

namespace quorvel::testing {

bool cover_for_a_moment(const QRect& cover, const ScreenArea& area,
                        std::chrono::milliseconds within) {
    QWidget other(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    other.setPalette(red);
    other.setAutoFillBackground(true);
    other.setGeometry(cover);
    other.show();
    const bool covered = wait_until(
        [&] {
            QApplication::processEvents();
            return grab(area).pixelColor(area.width / 2, area.height / 2) == QColor(Qt::red);
        },
        within);
    other.hide();
    QApplication::processEvents();
    return covered;
}

}  // namespace quorvel::testing
