#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "serial_link/port.h"

namespace quorvel {

// Makes lines of a port's bytes as they arrive, so that no port ever waits for the rest of a line,
// and every platform's port frames them alike. A line ends at a line feed (kept), at MAX_LINE
// bytes (then it is an over-long line: dropped whole, up to and including its line feed, and
// reported once by read_line throwing LineTooLongError), or when a read finds nothing LINE_GAP
// after its last byte (then what has arrived is the line; the gap also ends the dropping of an
// over-long line, whose rest would be a line of its own by then).
//
// Only a read that finds nothing shows that the board paused: bytes found by a reader that came
// late (a busy machine, an open dialog) may have waited for it since just after the last ones,
// and continue their line rather than begin a new one.
//
// One connection's reader: clear() it where a connection begins. Times are the Clock's seconds.
class LineReader {
public:
    static constexpr std::size_t MAX_LINE = 1024;
    static constexpr double LINE_GAP = 1.0;  // seconds

    // `clock` must be the main loop's, and outlive the reader.
    explicit LineReader(Clock& clock) : clock_(clock) {}

    // The next finished line of `port`, or nothing while none is finished; never waits. Lines
    // already finished go first, without a read, so that a backlog waits in the port, whose buffer
    // is capped, rather than here. Throws LineTooLongError in the place of an over-long line (the
    // first since clear() carries the hint that the board ends no line), after which the reading
    // goes on; and passes on the port's failures, having forgotten the connection's bytes.
    std::optional<std::string> read_line(Port& port);
    // When a read that finds nothing ends the partial line, or the dropping of an over-long one,
    // by the gap; nothing if neither is under way. The main loop's idle wait sleeps until then.
    std::optional<double> deadline() const;
    // Forgets everything, the over-long reports of the connection included.
    void clear();

private:
    // A finished line, or nothing in the place of an over-long one.
    using Finished = std::optional<std::string>;

    void read_from(Port& port);
    // What a read found at `now`: its bytes, or nothing.
    void add(std::string_view bytes, double now);
    void end_partial_by_gap(double now);
    // Takes bytes into the partial line up to its end; returns how many were used.
    std::size_t gather(std::string_view bytes);
    std::size_t skip_over_long(std::string_view bytes);
    std::optional<std::string> take_finished();

    Clock& clock_;
    std::deque<Finished> finished_;
    std::string partial_;
    // Set from an over-long line's cut until its line feed (or the gap) ends it.
    bool skipping_ = false;
    double last_byte_ = 0;
    bool reported_over_long_ = false;
};

// A line longer than the board may send was dropped unread; the next full line reads normally.
class LineTooLongError : public std::runtime_error {
public:
    // The first of a connection says what a board that sends such lines most likely does wrong.
    explicit LineTooLongError(bool first_of_connection)
        : std::runtime_error(message(first_of_connection)) {}

private:
    static std::string message(bool first_of_connection);
};

}  // namespace quorvel
