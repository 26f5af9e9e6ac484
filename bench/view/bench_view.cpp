// One frame drawn from the snapshot against the same frame rendered from scratch, on a
// 1280 x 800 canvas on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "view/frame_painter.h"
#include "view/radar_canvas.h"
#include "view/radar_view.h"
#include "view/radar_window.h"
#include "view/static_picture.h"

namespace {

using quorvel::CELLS;

const QSize CANVAS(1280, 800);

struct Scan {
    std::array<double, CELLS> theta{};
    std::array<std::int64_t, CELLS> dist{};

    Scan() {
        for (std::size_t k = 0; k < CELLS; ++k) {
            theta[k] = static_cast<double>(k) * std::numbers::pi / 180.0;
            // A room: walls at a steady distance, with a nearer object on one side.
            const double wall = 70.0 / std::max(std::abs(std::sin(theta[k])), 0.7);
            dist[k] = static_cast<std::int64_t>(k >= 120 && k <= 145 ? 40.0 : std::min(wall, 95.0));
        }
    }

    // Moves the sweep and one dot on, as a new sample would.
    double next(std::size_t i) {
        const std::size_t cell = i % CELLS;
        dist[cell] = static_cast<std::int64_t>((dist[cell] + 1) % 100);
        return static_cast<double>(cell) + 0.5;
    }
};

// Draws everything, static picture included, on every paint: what a frame costs without the
// snapshot.
class FromScratch : public QWidget {
public:
    explicit FromScratch(const Scan& scan) : scan_(scan) { setAttribute(Qt::WA_OpaquePaintEvent); }
    double angle = 0.0;

protected:
    void paintEvent(QPaintEvent*) override {
        const quorvel::PolarGeometry g = quorvel::fit_half_disc(size());
        const double ratio = devicePixelRatioF();
        QImage picture(size() * ratio, QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        QPainter static_painter(&picture);
        quorvel::paint_static(static_painter, g);
        static_painter.end();
        quorvel::paint_frame(
            picture, g, quorvel::make_dot_sprite(ratio),
            quorvel::dot_centres(g, quorvel::directions_of(scan_.theta), scan_.dist),
            quorvel::sweep_band(g, angle), QRegion(rect()));
        QPainter(this).drawImage(0, 0, picture);
    }

private:
    const Scan& scan_;
};

void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

void BM_snapshot_frame(benchmark::State& state) {
    quorvel::RadarView view([] {});
    quorvel::RadarWindow& window = view.window();
    settle();
    window.resize(CANVAS.width(), CANVAS.height() + window.toolbar().height());
    settle();
    if (window.canvas().size() != CANVAS) {
        state.SkipWithError("canvas is not 1280 x 800");
        return;
    }
    Scan scan;
    std::size_t i = 0;
    for (auto _ : state) {
        const double angle = scan.next(i++);
        view.draw_frame(scan.theta, scan.dist, angle);
    }
}

void BM_full_render_frame(benchmark::State& state) {
    Scan scan;
    FromScratch widget(scan);
    widget.resize(CANVAS);
    widget.show();
    settle();
    std::size_t i = 0;
    for (auto _ : state) {
        widget.angle = scan.next(i++);
        widget.repaint();
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_snapshot_frame)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_full_render_frame)->Unit(benchmark::kMicrosecond)->Repetitions(10);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
