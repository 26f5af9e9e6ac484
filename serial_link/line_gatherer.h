#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "serial_link/port.h"

namespace quorvel {

// Gathers a board's bytes into lines as they arrive, so that no port ever waits for the rest of a
// line. A line ends at a line feed (kept), at Port::MAX_LINE bytes (then it is an over-long line:
// dropped whole, up to and including its line feed, and reported once by take_line throwing
// LineTooLongError), or when a look at the port finds nothing LINE_GAP after its last byte (then
// what has arrived is the line; the gap also ends the dropping of an over-long line, whose rest
// would be a line of its own by then).
//
// Only a look that finds nothing shows that the board paused: bytes found by a reader that came
// late (a busy machine, an open dialog) may have waited for it since just after the last ones,
// and continue their line rather than begin a new one.
//
// Times are a Clock's seconds. Standard library only: every platform's port shares it.
class LineGatherer {
public:
    static constexpr double LINE_GAP = 1.0;  // seconds

    // What a look at the port found at `now`: its bytes, or nothing.
    void add(std::string_view bytes, double now);
    // The next finished line, if any. Throws LineTooLongError in the place of an over-long line;
    // the first such error since clear() carries the hint that the board ends no line.
    std::optional<std::string> take_line();
    // True when take_line has a line (or an over-long report) to give without waiting for the gap.
    bool has_finished_line() const { return !finished_.empty(); }
    // When a look that finds nothing ends the held partial line, or the dropping of an over-long
    // one, by the gap; nothing if neither is under way.
    std::optional<double> line_due() const;
    // Forgets everything, the over-long reports of the connection included: a port clears on
    // open and when it discards its input, where a connection begins.
    void clear();

private:
    // A finished line, or nothing in the place of an over-long one.
    using Finished = std::optional<std::string>;

    void end_partial_by_gap(double now);
    // Takes bytes into the partial line up to its end; returns how many were used.
    std::size_t gather(std::string_view bytes);
    std::size_t skip_over_long(std::string_view bytes);

    std::deque<Finished> finished_;
    std::string partial_;
    // Set from an over-long line's cut until its line feed (or the gap) ends it.
    bool skipping_ = false;
    double last_byte_ = 0;
    bool reported_over_long_ = false;
};

}  // namespace quorvel
