#include "view/frame_footprint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "view/mark_sizes.h"

namespace quorvel {

namespace {

// Smaller tiles copy less but make more rectangles, each with a fixed cost in the copy to the
// screen; 24 measured best. Under 32 rows, too: Qt hands taller copies to its thread pool, whose
// wake-ups cost more than they save on pieces this small.
constexpr int TILE = 24;
static_assert(SWEEP_SAMPLE < TILE, "no tile that the sweep line crosses lies between two samples");

class TileGrid {
public:
    explicit TileGrid(QSizeF canvas)
        : cols_(static_cast<int>(std::ceil(canvas.width() / TILE))),
          rows_(static_cast<int>(std::ceil(canvas.height() / TILE))),
          marked_(static_cast<std::size_t>(std::max(cols_ * rows_, 0)), false) {}

    void mark_around(QPointF p) {
        const int x0 = tile_of(p.x() - MARK_REACH, TILE, cols_);
        const int x1 = tile_of(p.x() + MARK_REACH, TILE, cols_);
        const int y0 = tile_of(p.y() - MARK_REACH, TILE, rows_);
        const int y1 = tile_of(p.y() + MARK_REACH, TILE, rows_);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (x >= 0 && y >= 0) {
                    marked_[static_cast<std::size_t>(y * cols_ + x)] = true;
                }
            }
        }
    }

    // Rows top to bottom, runs left to right, none touching: the banded form that QRegion takes
    // as it is, where uniting rectangle by rectangle would cost more than the copy saved.
    QRegion region() const {
        std::vector<QRect> runs;
        for (int y = 0; y < rows_; ++y) {
            int x = 0;
            while (x < cols_) {
                if (!marked_[static_cast<std::size_t>(y * cols_ + x)]) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < cols_ && marked_[static_cast<std::size_t>(y * cols_ + x)]) {
                    ++x;
                }
                runs.emplace_back(start * TILE, y * TILE, (x - start) * TILE, TILE);
            }
        }
        QRegion region;
        region.setRects(runs.data(), static_cast<int>(runs.size()));
        return region;
    }

private:
    // -1 when the point lies wholly off the canvas on that side.
    static int tile_of(double v, int tile, int count) {
        if (v < 0) {
            return v < -MARK_REACH * 2 ? -1 : 0;
        }
        return std::min(static_cast<int>(v) / tile, count - 1);
    }

    int cols_;
    int rows_;
    std::vector<bool> marked_;
};

void mark_sweep(TileGrid& tiles, const PolarGeometry& g, double degrees) {
    if (!std::isfinite(degrees)) {
        return;
    }
    const QPointF tip = to_pixel(g, degrees * std::numbers::pi / 180.0, RADIUS_MAX);
    const int samples = std::max(static_cast<int>(std::ceil(g.radius / SWEEP_SAMPLE)), 1);
    for (int i = 0; i <= samples; ++i) {
        tiles.mark_around(g.centre + (tip - g.centre) * i / samples);
    }
}

}  // namespace

QRegion frame_footprint(const PolarGeometry& g, const DotCentres& centres, double degrees) {
    TileGrid tiles(g.canvas.size());
    for (const QPointF& c : centres) {
        tiles.mark_around(c);
    }
    mark_sweep(tiles, g, degrees);
    return tiles.region();
}

QRegion change_footprint(const PolarGeometry& g, const DotCentres& before, double before_degrees,
                         const DotCentres& after, double after_degrees) {
    TileGrid tiles(g.canvas.size());
    for (std::size_t k = 0; k < CELLS; ++k) {
        // Exact, not Qt's fuzzy comparison: any move may land the marker on other pixels.
        if (before[k].x() != after[k].x() || before[k].y() != after[k].y()) {
            tiles.mark_around(before[k]);
            tiles.mark_around(after[k]);
        }
    }
    mark_sweep(tiles, g, before_degrees);
    mark_sweep(tiles, g, after_degrees);
    return tiles.region();
}

}  // namespace quorvel
