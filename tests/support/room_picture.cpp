#include "tests/support/room_picture.h"

#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/sweep_picture.h"
#include "tools/programs/scene/scene.h"
#include "view/mark_sizes.h"

namespace quorvel {

namespace {

constexpr QRgb PLOT_AREA = 0x1d4f2f;
constexpr QRgb DOT = 0xc8ffd0;
constexpr QRgb SWEEP = 0x8bffaa;
// Within a couple of degrees and a few units, plus the half-width of a dot's marker.
constexpr double DEGREES_TOLERANCE = 2.0;
constexpr double RANGE_TOLERANCE = 3.0;
constexpr double MARKER_PIXELS = DOT_REACH;
// Dots this close to the centre say nothing about their bearing.
constexpr double NEAREST_CHECKED = 8.0;

// What the radar should show at a whole bearing: the nearest obstacle, or the centre when the
// sensor gets no echo or the echo lies beyond the radar's range.
double shown_range(int bearing) {
    const std::optional<double> range = demo_scene().range_at(bearing);
    return range && *range <= 100.0 ? *range : 0.0;
}

bool explains(const PolarPixel& pixel, const HalfDisc& disc) {
    const double marker_degrees =
        std::atan2(MARKER_PIXELS, pixel.range / 100.0 * disc.radius) * 180.0 / std::numbers::pi;
    const double marker_range = MARKER_PIXELS / disc.radius * 100.0;
    const double reach = DEGREES_TOLERANCE + marker_degrees;
    for (int bearing = static_cast<int>(std::ceil(pixel.degrees - reach));
         bearing <= std::floor(pixel.degrees + reach); ++bearing) {
        if (bearing >= 0 && bearing <= 180 &&
            std::abs(shown_range(bearing) - pixel.range) <= RANGE_TOLERANCE + marker_range) {
            return true;
        }
    }
    return false;
}

// Bearings where the room shows something away from the centre, the same for two degrees either
// side, so that where the servo stepped cannot matter.
std::vector<int> clear_bearings() {
    std::vector<int> bearings;
    for (int bearing = 2; bearing <= 178; ++bearing) {
        bool steady = shown_range(bearing) >= NEAREST_CHECKED;
        for (int near = bearing - 2; near <= bearing + 2; ++near) {
            steady = steady && shown_range(near) == shown_range(bearing);
        }
        if (steady) {
            bearings.push_back(bearing);
        }
    }
    return bearings;
}

double median_degrees(const std::vector<PolarPixel>& pixels) {
    std::vector<double> degrees;
    for (const PolarPixel& pixel : pixels) {
        degrees.push_back(pixel.degrees);
    }
    std::nth_element(degrees.begin(), degrees.begin() + degrees.size() / 2, degrees.end());
    return degrees[degrees.size() / 2];
}

template <typename... Parts>
std::string words(const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}

}  // namespace

std::vector<std::string> room_picture_faults(const QImage& screen) {
    const std::optional<HalfDisc> disc = find_half_disc(screen, PLOT_AREA);
    if (!disc) {
        return {"no plot area on the screen"};
    }
    const std::vector<PolarPixel> dots = polar_pixels(screen, DOT, *disc);
    const std::vector<PolarPixel> sweep = polar_pixels(screen, SWEEP, *disc);
    if (dots.empty() || sweep.empty()) {
        return {words(dots.size(), " dot pixels and ", sweep.size(), " sweep pixels")};
    }

    std::vector<std::string> faults;
    for (const PolarPixel& dot : dots) {
        if (dot.range >= NEAREST_CHECKED && !explains(dot, *disc)) {
            faults.push_back(words("a dot at ", dot.degrees, " degrees, range ", dot.range,
                                   " matches nothing in the room"));
        }
    }
    const double sweep_at = median_degrees(sweep);
    for (const int bearing : clear_bearings()) {
        if (std::abs(bearing - sweep_at) < 4.0) {
            continue;  // the sweep line may cover its dot
        }
        const bool shown = std::any_of(dots.begin(), dots.end(), [&](const PolarPixel& dot) {
            return std::abs(dot.degrees - bearing) <= DEGREES_TOLERANCE &&
                   std::abs(dot.range - shown_range(bearing)) <= RANGE_TOLERANCE;
        });
        if (!shown) {
            faults.push_back(
                words("no dot at ", bearing, " degrees, range ", shown_range(bearing)));
        }
    }
    return faults;
}

std::optional<double> sweep_degrees(const QImage& screen) {
    const std::optional<HalfDisc> disc = find_half_disc(screen, PLOT_AREA);
    if (!disc) {
        return std::nullopt;
    }
    const std::vector<PolarPixel> sweep = polar_pixels(screen, SWEEP, *disc);
    return sweep.empty() ? std::nullopt : std::optional<double>(median_degrees(sweep));
}

bool shows_the_radar(const QImage& screen, const QRect& area) {
    const QRect within = area & screen.rect();
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb colour = screen.pixel(x, y) & RGB_MASK;
            if (colour == PLOT_AREA || colour == DOT || colour == SWEEP) {
                return true;
            }
        }
    }
    return false;
}

ScreenGrabber::ScreenGrabber() {
    // The tests run with the offscreen platform by default; a screenshot needs the real server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

QImage ScreenGrabber::grab() const {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QImage screenshot_of_the_room(const ScreenGrabber& grabber, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    QImage screen = grabber.grab();
    while (!room_picture_faults(screen).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        screen = grabber.grab();
    }
    return screen;
}

}  // namespace quorvel
