#include "serial_link/qt_port.h"

#include <array>

#include "serial_link/qt_port_error.h"

namespace quorvel {
namespace {

// Bytes dropped per read while skipping; the port's buffer holds only what came since the last.
constexpr std::size_t SKIP_CHUNK = 4096;

}  // namespace

void QtPort::open(const std::string& device) {
    device_ = device;
    skipping_line_ = false;
    port_.setPortName(QString::fromStdString(device));
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // Read-only: the program never writes to the board.
    if (!port_.open(QIODevice::ReadOnly)) {
        fail();
    }
    if (!port_.setDataTerminalReady(true) || !port_.setRequestToSend(true)) {
        const PortError error = qt_port_error(device_, port_.error(), port_.errorString());
        port_.close();
        throw error;
    }
}

void QtPort::set_dtr(bool active) {
    if (!port_.setDataTerminalReady(active)) {
        fail();
    }
}

void QtPort::discard_input() {
    if (!port_.clear(QSerialPort::Input)) {
        fail();
    }
}

std::int64_t QtPort::bytes_waiting() {
    fail_if_gone();
    return port_.bytesAvailable();
}

std::string QtPort::read_line() {
    fail_if_gone();
    if (skipping_line_) {
        skip_rest_of_line();
        // Not waiting here: the rest of the long line may take minutes to come.
        if (skipping_line_ || port_.bytesAvailable() == 0) {
            return {};
        }
    }
    std::string line = read_up_to_line_feed();
    if (line.size() == MAX_LINE && line.back() != '\n') {
        skipping_line_ = true;
        skip_rest_of_line();
        throw LineTooLongError();
    }
    return line;
}

std::string QtPort::read_up_to_line_feed() {
    std::string line;
    std::array<char, MAX_LINE + 1> chunk{};
    while (line.size() < MAX_LINE) {
        if (port_.bytesAvailable() == 0) {
            port_.clearError();
            if (!port_.waitForReadyRead(READ_TIMEOUT_MS)) {
                if (port_.error() == QSerialPort::TimeoutError) {
                    break;
                }
                fail();
            }
        }
        // readLine keeps one byte of its buffer for a terminating NUL.
        const qint64 room = static_cast<qint64>(MAX_LINE - line.size()) + 1;
        const qint64 got = port_.readLine(chunk.data(), room);
        if (got < 0) {
            fail();
        }
        line.append(chunk.data(), static_cast<std::size_t>(got));
        if (!line.empty() && line.back() == '\n') {
            break;
        }
    }
    return line;
}

void QtPort::skip_rest_of_line() {
    std::array<char, SKIP_CHUNK> chunk{};
    while (skipping_line_ && port_.bytesAvailable() > 0) {
        const qint64 got = port_.readLine(chunk.data(), static_cast<qint64>(chunk.size()));
        if (got < 0) {
            fail();
        }
        if (got == 0) {
            return;
        }
        skipping_line_ = chunk[static_cast<std::size_t>(got) - 1] != '\n';
    }
}

bool QtPort::is_open() const {
    return port_.isOpen();
}

void QtPort::close() {
    if (!port_.isOpen()) {
        return;
    }
    // A stale error from an earlier read must not pass for a failed close.
    port_.clearError();
    port_.close();
    if (port_.error() != QSerialPort::NoError) {
        fail();
    }
}

void QtPort::fail() {
    const PortError error = qt_port_error(device_, port_.error(), port_.errorString());
    if (device_gone()) {
        port_.close();
    }
    throw error;
}

void QtPort::fail_if_gone() {
    if (port_.isOpen() && device_gone()) {
        fail();
    }
}

bool QtPort::device_gone() const {
    // An unplugged device shows as a resource error; a hang-up (a pseudo-terminal whose master
    // closed) as a read that finds the end of the stream, which Qt reports as a read error.
    // Neither recovers, and left open the port would keep Qt's read notifier firing.
    return port_.error() == QSerialPort::ResourceError || port_.error() == QSerialPort::ReadError;
}

}  // namespace quorvel
