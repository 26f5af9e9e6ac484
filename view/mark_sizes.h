#pragma once

// Every size of the frame's marks, in logical pixels, all worked out from the dot's diameter and
// the sweep line's width. The marker sprite, the frame's painting, the areas restored between
// frames and the tests read them here, so that a marker of another size is one edit here and
// still leaves the picture clean. Plain C++, for tests that link no view.

namespace quorvel {

namespace mark_arithmetic {

constexpr int whole_pixels_up(double length) {
    const int whole = static_cast<int>(length);
    return whole < length ? whole + 1 : whole;
}

// Newton's iteration, for sizes fixed at compile time (std::sqrt is not constexpr in C++20).
constexpr double square_root(double x) {
    double root = x > 1.0 ? x : 1.0;
    for (int i = 0; i < 64; ++i) {
        root = (root + x / root) / 2.0;
    }
    return root;
}

}  // namespace mark_arithmetic

// The point marker's size 6 and the line width 2 are in points; one point is drawn as one
// logical pixel.
inline constexpr double DOT_DIAMETER = 6.0;
inline constexpr double SWEEP_WIDTH = 2.0;

// The square that holds one marker with its edge: its middle on a pixel corner, where the
// marker's centre goes, and a pixel to spare on every side for the aliased outline's rounding.
inline constexpr int DOT_BOX = 2 * mark_arithmetic::whole_pixels_up(DOT_DIAMETER / 2.0) + 2;

// From a marker's centre to the farthest pixel that its box covers: the box sits on the pixel
// that holds the centre, up to a pixel short of the centre itself.
inline constexpr double DOT_REACH = DOT_BOX / 2 + 1.0;

// The sweep line is found by points sampled along it at most this far apart: closer together
// than a restored tile, so that no tile the line crosses goes unmarked.
inline constexpr double SWEEP_SAMPLE = 8.0;

// From one of those points to the farthest pixel of the line on its side of the midpoint to the
// next, with that pixel's half width.
inline constexpr double SWEEP_REACH =
    mark_arithmetic::square_root((SWEEP_SAMPLE / 2.0) * (SWEEP_SAMPLE / 2.0) +
                                 (SWEEP_WIDTH / 2.0) * (SWEEP_WIDTH / 2.0)) +
    0.5;

// Around a marker's centre or a point of the sweep line, what covers every pixel of either mark.
inline constexpr double MARK_REACH = DOT_REACH > SWEEP_REACH ? DOT_REACH : SWEEP_REACH;

static_assert(DOT_BOX % 2 == 0, "the marker's centre goes on the middle pixel corner of its box");
static_assert(DOT_BOX >= DOT_DIAMETER + 2.0, "the box holds the marker with a pixel to spare");
static_assert(SWEEP_WIDTH < DOT_DIAMETER, "a dot shows on both sides of a sweep line over it");
static_assert(MARK_REACH >= DOT_REACH && MARK_REACH >= SWEEP_REACH,
              "a frame's footprint covers both marks");

}  // namespace quorvel
