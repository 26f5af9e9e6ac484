#pragma once

#include <cstdint>
#include <memory>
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
// Every operation may throw PortError. Destroying a Port releases its device.
class Port {
public:
    virtual ~Port() = default;

    // Opens `device` at 9600 baud, 8N1, no flow control, DTR and RTS asserted.
    virtual void open(const std::string& device) = 0;
    virtual void set_dtr(bool active) = 0;
    virtual void discard_input() = 0;
    virtual std::int64_t bytes_waiting() = 0;
    // Bytes up to and including a line feed, or what has arrived when 1 s passes without a
    // further byte. A line of more than MAX_LINE bytes (its line feed counted) is never returned:
    // the read that meets it throws LineTooLongError, and the rest of it, up to and including its
    // line feed, is dropped as it arrives by this read and the ones after it, without waiting for
    // it. A read that finds nothing but such bytes returns an empty line.
    virtual std::string read_line() = 0;
    virtual bool is_open() const = 0;
    virtual void close() = 0;

    static constexpr std::size_t MAX_LINE = 1024;
};

// A line longer than the board may send was dropped unread; the next full line reads normally.
class LineTooLongError : public std::runtime_error {
public:
    LineTooLongError()
        : std::runtime_error("line longer than " + std::to_string(Port::MAX_LINE) +
                             " bytes was dropped") {}
};

// Lists the ports present and makes unopened ports.
class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual PortList list_ports() = 0;
    virtual std::unique_ptr<Port> create_port() = 0;
};

}  // namespace quorvel
