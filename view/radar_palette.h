#pragma once

#include <QColor>

namespace quorvel {

// The window's fixed colours; nothing here is configurable at run time. The marks' sizes are in
// view/mark_sizes.h.
struct RadarPalette {
    static QColor canvas() { return QColor(0, 0, 0); }
    static QColor plot_area() { return QColor(0x1d, 0x4f, 0x2f); }
    static QColor grid() { return QColor(0x5f, 0xe8, 0x6f); }
    static constexpr double GRID_OPACITY = 0.35;
    static QColor label() { return QColor(255, 255, 255); }
    static QColor dot_fill() { return QColor(0xc8, 0xff, 0xd0); }
    static QColor dot_edge() { return QColor(0xdf, 0xff, 0xff); }
    static QColor sweep() { return QColor(0x8b, 0xff, 0xaa); }
    static QColor toolbar() { return QColor(0x20, 0x20, 0x20); }
    static QColor button() { return QColor(0x2e, 0xcc, 0x71); }
};

}  // namespace quorvel
