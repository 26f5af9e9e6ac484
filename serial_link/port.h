#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "serial_link/port_entry.h"

namespace quorvel {

// A failure of the serial port; what() names the port and the operating system's reason.
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one connection to a board. Kept this small so that a fake can stand in for the hardware.
// Every operation may throw PortError. Destroying a Port releases its device. Nothing here ever
// waits for the board: arriving bytes wake the Qt event loop, and the main loop then takes what
// has become a line.
class Port {
public:
    virtual ~Port() = default;

    // Opens `device` at 9600 baud, 8N1, no flow control, DTR and RTS asserted.
    virtual void open(const std::string& device) = 0;
    virtual void set_dtr(bool active) = 0;
    // Also forgets what the line being gathered holds.
    virtual void discard_input() = 0;
    // Takes in what has arrived, without ever waiting, and returns the next finished line (see
    // LineGatherer), or nothing while no line is finished. Throws LineTooLongError, after which
    // the connection goes on, or PortError, after which SerialLink closes the port whatever its
    // cause (a port may close itself first, as one whose device is gone does).
    virtual std::optional<std::string> take_line() = 0;
    // When the line being gathered will end by the 1 s gap, in the Clock's seconds; nothing when no
    // partial line is held. The main loop's idle wait sleeps at most until then.
    virtual std::optional<double> line_due() const = 0;
    virtual bool is_open() const = 0;
    virtual void close() = 0;

    static constexpr std::size_t MAX_LINE = 1024;
};

// A line longer than the board may send was dropped unread; the next full line reads normally.
class LineTooLongError : public std::runtime_error {
public:
    // The first of a connection says what a board that sends such lines most likely does wrong.
    explicit LineTooLongError(bool first_of_connection)
        : std::runtime_error(message(first_of_connection)) {}

private:
    static std::string message(bool first_of_connection) {
        std::string text =
            "line longer than " + std::to_string(Port::MAX_LINE) + " bytes was dropped";
        if (first_of_connection) {
            // Serial.print where Serial.println was meant: the commonest slip in a board's sketch.
            text += " (the board seems to end no reading with a line feed: use Serial.println)";
        }
        return text;
    }
};

// Lists the ports present and makes unopened ports. Its ports gather lines on the clock that it
// was given, which must be the main loop's.
class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual PortList list_ports() = 0;
    virtual std::unique_ptr<Port> create_port() = 0;
};

}  // namespace quorvel
