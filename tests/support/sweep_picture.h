#pragma once

#include <QImage>
#include <QPointF>
#include <QRgb>
#include <optional>
#include <vector>

namespace quorvel {

// Where the radar's half-disc lies in a screenshot.
struct HalfDisc {
    QPointF centre;  // the middle of the straight edge
    double radius;   // pixels to the rim, radius 100
};

// A pixel seen from the half-disc's centre: bearing in degrees, counter-clockwise from right
// (-90 to 270), and distance on the radar's 0..100 scale.
struct PolarPixel {
    double degrees;
    double range;
};

// Finds the half-disc by its plot-area colour: the straight edge is its lowest row and the rim's
// top its highest, so the picture may cut off its sides.
std::optional<HalfDisc> find_half_disc(const QImage& screen, QRgb plot_area);

// Every pixel of exactly `colour`, in polar terms.
std::vector<PolarPixel> polar_pixels(const QImage& screen, QRgb colour, const HalfDisc& disc);

}  // namespace quorvel
