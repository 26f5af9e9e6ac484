#pragma once

#include <QPushButton>

namespace quorvel {

// The port button, one line of its own font high, its label drawn on that line. The label's emoji
// comes from a fallback font that Qt lays out with the rest of the label: under Wine at 120 and
// 144 DPI a colour bitmap font there measured several lines tall, and a plain button grew into a
// tall block that took the radar's room, or, held to one line, centred the tall line and drew the
// label below its own edge. Both sizes scale with the DPI, as the style sheet's padding does.
class PortButton : public QPushButton {
public:
    // Padding above and below the label, and to either side, in device-independent pixels.
    static constexpr int PADDING_Y = 5;
    static constexpr int PADDING_X = 12;

    PortButton(const QString& label, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel
