#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What is wrong with a screenshot of the radar showing the simulated boards' room, one line per
// fault; empty when it is right: every dot away from the centre matches something in the room,
// and every bearing where the room stays the same for a few degrees has its dot, except where the
// sweep line may cover it.
std::vector<std::string> room_picture_faults(const QImage& screen);

// Where the radar's sweep line points in a screenshot, in degrees counter-clockwise from right;
// nothing when no radar or no sweep line shows.
std::optional<double> sweep_degrees(const QImage& screen);

// Whether any pixel of `area` has one of the radar's own colours (the plot area, a dot, the sweep
// line): whether the radar still shows through there.
bool shows_the_radar(const QImage& screen, const QRect& area);

// A connection of this process to the X server named by DISPLAY, to take screenshots with.
class ScreenGrabber {
public:
    ScreenGrabber();

    // The whole screen, as the server has it.
    QImage grab() const;

private:
    int argc_ = 1;
    char name_[16] = "screen_grabber";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// Screenshots until one shows the room, or `within` is up; returns the last one taken. The
// program draws the room only as the board's sweep comes round.
QImage screenshot_of_the_room(const ScreenGrabber& grabber, std::chrono::seconds within);

}  // namespace quorvel
