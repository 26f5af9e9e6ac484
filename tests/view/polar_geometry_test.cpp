#include "view/polar_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace quorvel {
namespace {

struct FitCase {
    const char* rule;
    QSizeF canvas;
    QRectF axes;
    QPointF centre;
    double radius;
};

TEST(FitHalfDisc, FillsTheAxesRectangleWithEqualScale) {
    const FitCase cases[] = {
        {"wide canvas: width decides", {1000, 610}, {-40, -24.4, 1080, 658.8}, {500, 575}, 540},
        {"benchmark size", {1280, 800}, {-51.2, -32, 1382.4, 864}, {640, 745.6}, 691.2},
        {"tall canvas: centred vertically", {400, 800}, {-16, -32, 432, 864}, {200, 508}, 216},
        {"flat canvas: height decides", {1000, 200}, {-40, -8, 1080, 216}, {500, 208}, 216},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const PolarGeometry g = fit_half_disc(c.canvas);
        EXPECT_NEAR(g.axes.x(), c.axes.x(), 1e-9);
        EXPECT_NEAR(g.axes.y(), c.axes.y(), 1e-9);
        EXPECT_NEAR(g.axes.width(), c.axes.width(), 1e-9);
        EXPECT_NEAR(g.axes.height(), c.axes.height(), 1e-9);
        EXPECT_NEAR(g.centre.x(), c.centre.x(), 1e-9);
        EXPECT_NEAR(g.centre.y(), c.centre.y(), 1e-9);
        EXPECT_NEAR(g.radius, c.radius, 1e-9);
        // The half-disc never leaves the axes rectangle.
        EXPECT_LE(g.centre.y(), g.axes.bottom() + 1e-9);
        EXPECT_GE(g.centre.y() - g.radius, g.axes.top() - 1e-9);
        EXPECT_GE(g.centre.x() - g.radius, g.axes.left() - 1e-9);
    }
}

TEST(ToPixel, MapsAngleAndRadiusFromTheCentre) {
    const PolarGeometry g = fit_half_disc({1000, 610});  // centre (500, 575), radius 540
    const double pi = std::numbers::pi;
    struct Case {
        const char* rule;
        double angle;
        double r;
        QPointF pixel;
    } cases[] = {
        {"radius 0 is the centre whatever the angle", 2.0, 0, {500, 575}},
        {"0 degrees points right", 0, 100, {1040, 575}},
        {"90 degrees points up", pi / 2, 50, {500, 305}},
        {"180 degrees points left", pi, 100, {-40, 575}},
        {"45 degrees on the rim",
         pi / 4,
         100,
         {500 + 540 / std::sqrt(2.0), 575 - 540 / std::sqrt(2.0)}},
        {"radius beyond the range lies beyond the rim", pi / 2, 150, {500, 575 - 810}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QPointF p = to_pixel(g, c.angle, c.r);
        EXPECT_NEAR(p.x(), c.pixel.x(), 1e-9);
        EXPECT_NEAR(p.y(), c.pixel.y(), 1e-9);
    }
}

TEST(NiceTicks, ChoosesRoundStepsWithinTheIntervalLimit) {
    struct Case {
        const char* rule;
        double lo, hi;
        std::vector<double> ticks;
    } cases[] = {
        {"the view's radial range", 0, 100, {0, 20, 40, 60, 80, 100}},
        {"a fraction of one", 0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {"an end off the step is left out", 0, 7, {0, 2, 4, 6}},
        {"steps of 2.5", 0, 12.5, {0, 2.5, 5, 7.5, 10, 12.5}},
        {"a range not starting at 0", 10, 35, {10, 15, 20, 25, 30, 35}},
        {"an empty range is its one value", 5, 5, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::vector<double> ticks = nice_ticks(c.lo, c.hi);
        ASSERT_EQ(ticks.size(), c.ticks.size());
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9);
        }
    }
}

// Text about as large as the default font draws it, and twice that (a large font, or a scale
// factor that grows the text more than the canvas).
QSizeF default_text(const QString& text) {
    return {8.0 * static_cast<double>(text.size()), 16.0};
}
QSizeF large_text(const QString& text) {
    return default_text(text) * 2;
}

std::string size_name(QSizeF canvas) {
    return std::to_string(static_cast<int>(canvas.width())) + "x" +
           std::to_string(static_cast<int>(canvas.height()));
}

// From the smallest canvas the window allows to a large screen, whatever the shape.
TEST(LabelPlacement, NoTwoLabelsComeCloseAndNoneLeavesTheCanvas) {
    for (const auto& text_size : {default_text, large_text}) {
        const std::vector<TickLabel> labels = tick_labels(text_size);
        for (double w = 160; w <= 2000; w += 15) {
            for (double h = 100; h <= 1400; h += 15) {
                const PolarGeometry g = fit_half_disc({w, h});
                const std::vector<PlacedLabel> placed = place_labels(g, labels);
                for (std::size_t i = 0; i < placed.size(); ++i) {
                    ASSERT_TRUE(g.canvas.contains(placed[i].rect))
                        << placed[i].text.toStdString() << " at " << size_name({w, h});
                    const QRectF with_room =
                        placed[i].rect.adjusted(-LABEL_CLEARANCE / 2, -LABEL_CLEARANCE / 2,
                                                LABEL_CLEARANCE / 2, LABEL_CLEARANCE / 2);
                    for (std::size_t j = i + 1; j < placed.size(); ++j) {
                        ASSERT_FALSE(with_room.intersects(
                            placed[j].rect.adjusted(-LABEL_CLEARANCE / 2, -LABEL_CLEARANCE / 2,
                                                    LABEL_CLEARANCE / 2, LABEL_CLEARANCE / 2)))
                            << placed[i].text.toStdString() << " and "
                            << placed[j].text.toStdString() << " at " << size_name({w, h});
                    }
                }
            }
        }
    }
}

// Labels go only where the canvas is too small for all: at the first window's size and anything
// a screen would usually give, every spoke and ring keeps its label, on its side of the edge.
TEST(LabelPlacement, EveryLabelShowsOnAnOrdinaryCanvas) {
    const std::vector<TickLabel> labels = tick_labels(default_text);
    ASSERT_EQ(labels.size(), 12U) << "seven spokes and five rings";
    for (QSizeF canvas : {QSizeF(1000, 610), QSizeF(720, 615), QSizeF(1280, 800), QSizeF(800, 800),
                          QSizeF(400, 800), QSizeF(400, 300)}) {
        SCOPED_TRACE(size_name(canvas));
        const PolarGeometry g = fit_half_disc(canvas);
        const std::vector<PlacedLabel> placed = place_labels(g, labels);
        ASSERT_EQ(placed.size(), labels.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // Spoke labels sit on the plot's side of the straight edge, ring labels beyond it.
            if (labels[i].kind == TickLabel::Kind::spoke) {
                EXPECT_LE(placed[i].rect.bottom(), g.centre.y()) << labels[i].value;
            } else {
                EXPECT_GE(placed[i].rect.top(), g.centre.y()) << labels[i].value;
            }
        }
    }
}

// The narrow window that ran "80" into "100", and a maximised full-HD window, whose straight edge
// lies below the canvas, that ran "100" into "0°": every ring keeps its label, clear of the others,
// ending at or before its ring and centred beyond the next ring inwards, so it still reads as its
// own.
TEST(LabelPlacement, RingLabelsMakeRoomBetweenTheirRings) {
    for (QSizeF canvas : {QSizeF(300, 300), QSizeF(1920, 1010)}) {
        SCOPED_TRACE(size_name(canvas));
        const PolarGeometry g = fit_half_disc(canvas);
        const std::vector<TickLabel> labels = tick_labels(default_text);
        const std::vector<PlacedLabel> placed = place_labels(g, labels);
        ASSERT_EQ(placed.size(), labels.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (labels[i].kind == TickLabel::Kind::ring) {
                const double ring = std::min(to_pixel(g, 0.0, labels[i].value).x(), canvas.width());
                EXPECT_LE(placed[i].rect.right(), ring) << labels[i].value;
                EXPECT_GT(placed[i].rect.center().x(), to_pixel(g, 0.0, labels[i].inner).x())
                    << labels[i].value;
            }
        }
    }
}

TEST(LabelPlacement, SpokeLabelsClearTheRimWhenThereIsRoom) {
    const PolarGeometry g = fit_half_disc({1000, 610});
    for (double deg : {60.0, 90.0, 120.0}) {
        const QRectF rect = spoke_label_rect(g, deg, {32, 16});
        for (QPointF corner :
             {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
            const QPointF off = corner - g.centre;
            EXPECT_GT(std::hypot(off.x(), off.y()), g.radius) << deg << " degrees";
        }
    }
}

}  // namespace
}  // namespace quorvel
