#include "tests/support/sweep_picture.h"

#include <cmath>
#include <numbers>

namespace quorvel {

namespace {

bool has_colour(const QImage& screen, int x, int y, QRgb colour) {
    return (screen.pixel(x, y) & RGB_MASK) == (colour & RGB_MASK);
}

}  // namespace

std::optional<HalfDisc> find_half_disc(const QImage& screen, QRgb plot_area) {
    int top = -1;
    int bottom = -1;
    int top_left = 0;
    int top_right = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (!has_colour(screen, x, y, plot_area)) {
                continue;
            }
            if (top < 0) {
                top = y;
                top_left = x;
            }
            if (y == top) {
                top_right = x;
            }
            bottom = y;
        }
    }
    if (top < 0 || bottom <= top) {
        return std::nullopt;
    }
    // The rim's topmost run of pixels sits right above the centre.
    return HalfDisc{QPointF((top_left + top_right) / 2.0 + 0.5, bottom + 1.0), bottom + 1.0 - top};
}

std::vector<PolarPixel> polar_pixels(const QImage& screen, QRgb colour, const HalfDisc& disc) {
    std::vector<PolarPixel> pixels;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (!has_colour(screen, x, y, colour)) {
                continue;
            }
            const double dx = x + 0.5 - disc.centre.x();
            const double dy = disc.centre.y() - (y + 0.5);
            double degrees = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
            // Just below the straight edge on the left is past 180, not near -180.
            if (degrees < -90.0) {
                degrees += 360.0;
            }
            pixels.push_back({degrees, std::hypot(dx, dy) / disc.radius * 100.0});
        }
    }
    return pixels;
}

}  // namespace quorvel
