#include "view/static_picture.h"

#include <QFontMetricsF>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "view/radar_palette.h"

namespace quorvel {

namespace {

constexpr double SPOKE_STEP_DEGREES = 30.0;
constexpr double TICK_LENGTH = 5.0;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

QPen grid_pen() {
    QColor colour = RadarPalette::grid();
    colour.setAlphaF(RadarPalette::GRID_OPACITY);
    return QPen(colour, 1.0, Qt::SolidLine);
}

void paint_plot_area(QPainter& painter, const PolarGeometry& g) {
    painter.fillRect(g.canvas, RadarPalette::canvas());
    painter.fillPath(half_disc_path(g), RadarPalette::plot_area());
}

void paint_spokes(QPainter& painter, const PolarGeometry& g) {
    for (double deg = 0.0; deg <= 180.0; deg += SPOKE_STEP_DEGREES) {
        const double angle = radians(deg);
        painter.setPen(grid_pen());
        painter.drawLine(g.centre, to_pixel(g, angle, RADIUS_MAX));

        const double tick_end = RADIUS_MAX * (1.0 + TICK_LENGTH / std::max(g.radius, 1.0));
        painter.setPen(QPen(RadarPalette::label(), 1.0));
        painter.drawLine(to_pixel(g, angle, RADIUS_MAX), to_pixel(g, angle, tick_end));
    }
}

void paint_rings(QPainter& painter, const PolarGeometry& g) {
    for (double value : nice_ticks(0.0, RADIUS_MAX)) {
        if (value <= 0.0) {
            continue;
        }
        const double r = value / RADIUS_MAX * g.radius;
        painter.setPen(grid_pen());
        // Qt measures arc angles in sixteenths of a degree, counter-clockwise from 3 o'clock.
        painter.drawArc(QRectF(g.centre.x() - r, g.centre.y() - r, 2 * r, 2 * r), 0, 180 * 16);
    }
}

void paint_labels(QPainter& painter, const PolarGeometry& g) {
    const QFontMetricsF metrics(painter.font());
    const auto text_size = [&metrics](const QString& text) {
        return metrics.size(Qt::TextSingleLine, text);
    };
    painter.setPen(RadarPalette::label());
    for (const PlacedLabel& label : place_labels(g, tick_labels(text_size))) {
        painter.drawText(label.rect, Qt::AlignCenter, label.text);
    }
}

}  // namespace

void paint_static(QPainter& painter, const PolarGeometry& g) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    paint_plot_area(painter, g);
    paint_rings(painter, g);
    paint_spokes(painter, g);
    paint_labels(painter, g);
    painter.restore();
}

}  // namespace quorvel
