#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPolygonF>
#include <QRect>

namespace quorvel {

// A frame's few small pieces written straight into an RGB32 picture's pixels. Each piece through
// QPainter costs dozens of library calls, more than its pixels, and on a small board (or under
// emulation) those calls are most of a frame. All coordinates here are device pixels.

// Rows of 32-bit pixels anywhere in memory, a QImage's or a buffer shared with the window system,
// looked up once: each call into QImage is a library call.
class PixelRows {
public:
    PixelRows(uchar* first, qsizetype bytes_per_line) : first_(first), line_(bytes_per_line) {}
    explicit PixelRows(QImage& picture) : PixelRows(picture.bits(), picture.bytesPerLine()) {}
    QRgb* operator[](int y) const { return reinterpret_cast<QRgb*>(first_ + y * line_); }

private:
    uchar* first_;
    qsizetype line_;
};

// Copies `part` of the RGB32 `from` into `to` with its top left corner at `corner`; the part must
// lie within `from`, and its copy within `to`.
void copy_block(const PixelRows& to, QPoint corner, const QImage& from, const QRect& part);

// Copies `part` of `from` to the same place in `to`, cut to both; both RGB32.
void copy_pixels(QImage& to, const QImage& from, const QRect& part);

// The half-disc that the plot fills: pixels whose centres lie within `radius` of `centre` and not
// below it.
struct HalfDisc {
    QPointF centre;
    double radius = 0;
};

// Lays the premultiplied ARGB `sprite` with its top left corner at `corner` over `picture`, as
// QPainter's source-over does, only within `clip` and the picture's edges.
void blend_sprite(QImage& picture, const QImage& sprite, QPoint corner, const QRect& clip);

// The same, cut to `disc` as well.
void blend_sprite_in_disc(QImage& picture, const QImage& sprite, QPoint corner, const QRect& clip,
                          const HalfDisc& disc);

// Fills a convex polygon without antialiasing: each pixel whose centre lies inside.
void fill_convex(QImage& picture, const QPolygonF& polygon, QRgb colour);

}  // namespace quorvel
