#pragma once

#include <iosfwd>
#include <limits>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/tables.h"
#include "core/intake.h"
#include "serial_link/serial_link.h"
#include "view/display.h"

namespace quorvel {

// The shortest time between two frames: at most 30 frames a second, however fast samples come.
inline constexpr double FRAME_LIMIT = 1.0 / 30.0;

// The main loop: reads what the current connection brings into the distance table and has the
// view draw it, no more often than FRAME_LIMIT allows. It owns the tables and the frame time.
class RadarLoop {
public:
    // Builds the tables; `clock` paces the frames and must be monotonic.
    RadarLoop(SerialLink& link, Display& display, Clock& clock, std::ostream& console);

    // One pass: takes one finished line from the connection, if there is one, and stores and maybe
    // draws its sample. With none, it waits for events (arriving bytes among them), at most until
    // the frame of a stored sample that no frame has shown yet is due (then it draws it) or the
    // line being gathered ends by the gap. A failure is reported on the console and the window
    // pumped once.
    void run_pass();

    // Runs passes until `stop_requested` says so or the user has closed the window; checked
    // before every pass.
    template <class StopRequested>
    void run(StopRequested stop_requested) {
        while (!stop_requested() && !display_.is_closed()) {
            run_pass();
        }
    }

    const AngleTable& theta() const { return theta_; }
    const DistTable& dist() const { return dist_; }
    // When the last frame was drawn on the pacing clock; minus infinity before the first frame.
    double last_frame() const { return last_frame_; }

private:
    // The next finished line of the current connection, or nothing; never waits.
    std::optional<std::string> take_line();
    void idle();
    // When the idle wait must end of its own accord; nothing to sleep until an event.
    std::optional<double> wake_time() const;
    void handle_line(const std::string& line);
    void draw_if_due(double angle);
    void draw(double angle, double now);

    SerialLink& link_;
    Display& display_;
    Clock& clock_;
    std::ostream& console_;
    const AngleTable theta_ = make_theta();
    DistTable dist_ = make_dist();
    // A monotonic clock starts anywhere, so "never" rather than 0 makes the first sample draw.
    double last_frame_ = -std::numeric_limits<double>::infinity();
    // The angle of the latest stored sample, while no frame has shown it: a board that pauses
    // or stops must not leave its last samples off the screen.
    std::optional<double> unshown_angle_;
};

}  // namespace quorvel
