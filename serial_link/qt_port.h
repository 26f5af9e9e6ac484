#pragma once

#include <QObject>
#include <QSerialPort>

#include "base/clock.h"
#include "serial_link/line_gatherer.h"
#include "serial_link/port.h"

namespace quorvel {

// Watches a QSerialPort's read notifier for the terminal hanging up. Qt would read the hung-up
// terminal on every turn of whichever event loop runs (a dialog's too), for ever, as it stays
// readable; the watch stops the notifier at the first sign and remembers it.
class HangUpWatch : public QObject {
public:
    void watch(QSerialPort& port);
    bool seen() const { return seen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool seen_ = false;
};

// A serial port through QSerialPort. Bytes reach its input buffer when the Qt event loop runs
// (its read notifier is what wakes the main loop's idle wait); take_line gathers them into lines
// on `clock`, never waiting.
class QtPort : public Port {
public:
    explicit QtPort(Clock& clock);

    void open(const std::string& device) override;
    void set_dtr(bool active) override;
    void discard_input() override;
    std::optional<std::string> take_line() override;
    std::optional<double> line_due() const override;
    bool is_open() const override;
    void close() override;

    // The most that QSerialPort holds for us. A stale backlog while a dialog keeps the main loop
    // away must not grow memory: beyond this the board waits (or the system drops its bytes).
    static constexpr qint64 READ_BUFFER_BYTES = 64 * 1024;

private:
    // Throws the port's last error, or `error`, having closed the port: it is reported once and
    // then shows as no longer open.
    [[noreturn]] void fail();
    [[noreturn]] void end_with(const PortError& error);
    void fail_if_read_failed();
    // Whether the terminal behind the port has hung up: the board unplugged, or the far end of a
    // pseudo-terminal closed.
    bool hung_up() const;
    [[noreturn]] void fail_hung_up();
    bool gap_would_end_line(double now) const;

    Clock& clock_;
    QSerialPort port_;
    HangUpWatch hang_up_watch_;
    std::string device_;
    LineGatherer gatherer_;
};

}  // namespace quorvel
