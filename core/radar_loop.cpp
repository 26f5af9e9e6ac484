#include "core/radar_loop.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <ostream>
#include <string>

#include "base/console.h"

namespace quorvel {

RadarLoop::RadarLoop(SerialLink& link, Display& display, Clock& clock, std::ostream& console)
    : link_(link), display_(display), clock_(clock), console_(console) {}

void RadarLoop::run_pass() {
    try {
        const std::optional<std::string> line = take_line();
        if (!line) {
            idle();
            return;
        }
        handle_line(*line);
    } catch (const std::exception& e) {
        print_line(console_, std::string("⚠ Runtime error: ") + e.what());
        display_.pump();
    }
}

std::optional<std::string> RadarLoop::take_line() {
    Port* port = link_.arduino();
    if (port == nullptr || !port->is_open()) {
        return std::nullopt;
    }
    return port->take_line();
}

void RadarLoop::idle() {
    // Waiting rather than spinning: the port's bytes, a window event or Ctrl+C wake us, and
    // nothing else while the screen shows every stored sample and no line is half gathered.
    const std::optional<double> wake = wake_time();
    if (!wake) {
        display_.wait_and_pump(std::nullopt);
        return;
    }
    const double now = clock_.now();
    if (unshown_angle_ && now >= last_frame_ + FRAME_LIMIT) {
        draw(*unshown_angle_, now);
        return;
    }
    display_.wait_and_pump(*wake - now);
}

std::optional<double> RadarLoop::wake_time() const {
    std::optional<double> wake;
    if (unshown_angle_) {
        wake = last_frame_ + FRAME_LIMIT;
    }
    const Port* port = link_.arduino();
    if (port != nullptr && port->is_open()) {
        if (const std::optional<double> due = port->line_due()) {
            wake = wake ? std::min(*wake, *due) : *due;
        }
    }
    return wake;
}

void RadarLoop::handle_line(const std::string& line) {
    const std::optional<Sample> sample = parse_sample(decode_line(line));
    if (!sample) {
        return;
    }
    store_sample(dist_, *sample);
    draw_if_due(sample->angle);
}

void RadarLoop::draw_if_due(double angle) {
    const double t = clock_.now();
    if (t - last_frame_ < FRAME_LIMIT) {
        unshown_angle_ = angle;
        return;
    }
    draw(angle, t);
}

void RadarLoop::draw(double angle, double now) {
    // Noted before drawing, so that a frame that fails is not retried before the next is due.
    last_frame_ = now;
    unshown_angle_.reset();
    display_.draw_frame(theta_, dist_, angle);
    display_.pump();
}

}  // namespace quorvel
