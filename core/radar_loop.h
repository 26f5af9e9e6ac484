#pragma once

#include <iosfwd>
#include <limits>
#include <optional>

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

    // One pass: waits for events when there is nothing to read, otherwise reads, stores and maybe
    // draws one sample. A stored sample that no frame has shown yet is drawn by the first pass
    // with nothing to read once its frame is due. A failure is reported on the console and the
    // window pumped once.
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
    void idle();
    void read_sample(Port& port);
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
