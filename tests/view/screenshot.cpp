// Shows the real window, draws one frame of a plausible scan and saves the window as a PNG.
// Run under an X server, e.g. xvfb-run -a -s "-screen 0 1280x1024x24" screenshot
// docs/screenshot.png
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "view/radar_view.h"
#include "view/radar_window.h"

namespace {

// A room seen from one wall: a far wall, a nearer box on the left and an open doorway.
std::array<std::int64_t, quorvel::CELLS> scan() {
    std::array<std::int64_t, quorvel::CELLS> dist{};
    for (std::size_t k = 0; k < quorvel::CELLS; ++k) {
        const double angle = static_cast<double>(k) * std::numbers::pi / 180.0;
        const double wall = 70.0 / std::max(std::abs(std::sin(angle)), 0.7);
        double d = std::min(wall, 95.0);
        if (k >= 120 && k <= 145) {
            d = 38.0 + 6.0 * std::cos(angle * 3.0);
        }
        if (k >= 80 && k <= 92) {
            d = 0.0;  // the doorway: nothing within range
        }
        dist[k] = static_cast<std::int64_t>(d);
    }
    return dist;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* out = argc > 1 ? argv[1] : "screenshot.png";
    quorvel::RadarView view([] {});
    for (int i = 0; i < 20; ++i) {
        view.pump();
    }
    std::array<double, quorvel::CELLS> theta{};
    for (std::size_t k = 0; k < quorvel::CELLS; ++k) {
        theta[k] = static_cast<double>(k) * std::numbers::pi / 180.0;
    }
    const auto dist = scan();
    view.draw_frame(theta, dist, 62.5);
    view.pump();
    QWidget& window = view.window();
    const QPixmap shot = window.grab();
    if (!shot.save(QString::fromLocal8Bit(out))) {
        std::fprintf(stderr, "could not write %s\n", out);
        return 1;
    }
    return 0;
}
