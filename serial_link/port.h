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
    // Bytes up to and including a line feed; what has arrived when 1 s passes without a further
    // byte; or the first MAX_LINE bytes when no line feed comes.
    virtual std::string read_line() = 0;
    virtual bool is_open() const = 0;
    virtual void close() = 0;

    static constexpr std::size_t MAX_LINE = 1024;
};

// Lists the ports present and makes unopened ports.
class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual PortList list_ports() = 0;
    virtual std::unique_ptr<Port> create_port() = 0;
};

}  // namespace quorvel
