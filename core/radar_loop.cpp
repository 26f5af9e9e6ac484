#include "core/radar_loop.h"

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
        Port* port = link_.arduino();
        if (port == nullptr || !port->is_open() || port->bytes_waiting() <= 0) {
            idle();
            return;
        }
        read_sample(*port);
    } catch (const std::exception& e) {
        print_line(console_, std::string("⚠ Runtime error: ") + e.what());
        display_.pump();
    }
}

void RadarLoop::idle() {
    // Waiting rather than spinning: the port's bytes, a window event or Ctrl+C wake us, and
    // nothing else while the screen shows every stored sample.
    if (!unshown_angle_) {
        display_.wait_and_pump(std::nullopt);
        return;
    }
    const double now = clock_.now();
    const double due_in = last_frame_ + FRAME_LIMIT - now;
    if (due_in > 0) {
        display_.wait_and_pump(due_in);
        return;
    }
    draw(*unshown_angle_, now);
}

void RadarLoop::read_sample(Port& port) {
    const std::optional<Sample> sample = parse_sample(decode_line(port.read_line()));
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
