#pragma once

#include <QSerialPort>
#include <QString>
#include <string>

#include "serial_link/port.h"

namespace quorvel {

// The one place where Qt's serial errors become words: "{device}: {reason}", where the reason is
// the operating system's text when Qt has one, plus a hint where the user can act on it.
PortError qt_port_error(const std::string& device, QSerialPort::SerialPortError error,
                        const QString& reason);

}  // namespace quorvel
