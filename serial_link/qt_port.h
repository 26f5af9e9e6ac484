#pragma once

#include <QSerialPort>

#include "serial_link/port.h"

namespace quorvel {

// A serial port through QSerialPort. Bytes reach its input buffer when the Qt event loop runs or
// while read_line waits, so bytes_waiting() counts only what has been pumped in.
class QtPort : public Port {
public:
    void open(const std::string& device) override;
    void set_dtr(bool active) override;
    void discard_input() override;
    std::int64_t bytes_waiting() override;
    std::string read_line() override;
    bool is_open() const override;
    void close() override;

    // How long read_line waits for a further byte.
    static constexpr int READ_TIMEOUT_MS = 1000;

private:
    std::string read_up_to_line_feed();
    // Drops what has arrived of an over-long line, up to and including its line feed.
    void skip_rest_of_line();

    // Throws the port's last error. A device that has gone away is closed first, so that it is
    // reported once and then shows as no longer open.
    [[noreturn]] void fail();
    void fail_if_gone();
    bool device_gone() const;

    QSerialPort port_;
    std::string device_;
    // Set when a line has been cut at MAX_LINE, until its line feed has been dropped.
    bool skipping_line_ = false;
};

}  // namespace quorvel
