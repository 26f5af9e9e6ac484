#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>

#include "base/tables.h"
#include "view/radar_canvas.h"
#include "view/radar_view.h"
#include "view/radar_window.h"

namespace quorvel::testing {

using Dist = DistTable;

inline Dist all_at(std::int64_t d) {
    Dist dist{};
    dist.fill(d);
    return dist;
}

// The window's colours, written out as its design gives them rather than taken from the code
// under test.
inline const QColor CANVAS(QStringLiteral("black"));
inline const QColor PLOT_AREA(QStringLiteral("#1d4f2f"));
inline const QColor LABEL(QStringLiteral("white"));
inline const QColor DOT_FILL(QStringLiteral("#c8ffd0"));
inline const QColor SWEEP(QStringLiteral("#8bffaa"));
inline const QColor STRIP(QStringLiteral("#202020"));
inline const QColor BUTTON(QStringLiteral("#2ecc71"));

inline double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Lets a shown view's window settle: on an X server it is exposed only once the server has
// mapped it, which a loaded machine delays, and a grab before that shows whatever lay beneath.
inline void settle(RadarView& view) {
    QWindow* handle = view.window().windowHandle();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(handle != nullptr && handle->isExposed()) &&
           std::chrono::steady_clock::now() < deadline) {
        view.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        handle = view.window().windowHandle();
    }
    for (int i = 0; i < 5; ++i) {
        view.pump();
    }
}

// A shown view with its window settled, and what it has put on the screen.
class RadarFixture : public ::testing::Test {
protected:
    RadarFixture() : view_([this] { ++selects_; }) { settle(); }

    void settle() { testing::settle(view_); }

    RadarWindow& window() { return view_.window(); }
    RadarCanvas& canvas() { return window().canvas(); }
    const PolarGeometry& polar() { return canvas().polar(); }

    // The window as it stands on the (offscreen) screen, not a fresh rendering of it.
    QImage on_screen() {
        QWindow* handle = window().windowHandle();
        return handle->screen()
            ->grabWindow(handle->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    QImage snapshot_image() { return canvas().snapshot().convertToFormat(QImage::Format_RGB32); }

    QPoint pixel_at(double degrees, double r) {
        const QPointF p = to_pixel(polar(), radians(degrees), r);
        return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
    }

    RadarView view_;
    int selects_ = 0;
    AngleTable theta_ = make_theta();
};

// True when some pixel within `reach` of `at` has exactly `colour`.
inline bool colour_near(const QImage& image, QPoint at, const QColor& colour, int reach = 1) {
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && image.pixelColor(p) == colour) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace quorvel::testing
