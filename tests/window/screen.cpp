#include "tests/window/screen.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <thread>

namespace quorvel::testing {

QImage grab(const ScreenArea& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.left, area.top, area.width, area.height)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage settled(const ScreenArea& area, std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    QImage last = grab(area);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QImage now = grab(area);
        if (now == last) {
            return now;
        }
        last = now;
    }
    return last;
}

long pixels_wrong(const QImage& seen, const QImage& expected) {
    if (seen.size() != expected.size()) {
        return static_cast<long>(expected.width()) * expected.height();
    }
    long wrong = 0;
    for (int y = 0; y < seen.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(seen.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < seen.width(); ++x) {
            wrong += qRed(a[x]) != qRed(b[x]) || qGreen(a[x]) != qGreen(b[x]) ||
                             qBlue(a[x]) != qBlue(b[x])
                         ? 1
                         : 0;
        }
    }
    return wrong;
}

void keep_for_inspection(const std::string& name, const QImage& seen, const QImage& expected) {
    QString base = QString::fromStdString(name);
    base.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    seen.save(base + QStringLiteral("-seen.png"));
    expected.save(base + QStringLiteral("-expected.png"));
}

}  // namespace quorvel::testing
