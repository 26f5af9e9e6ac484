#include "serial_link/qt_port_backend.h"

#include <QSerialPortInfo>

#include "serial_link/qt_port.h"
#include "serial_link/system_port_backend.h"

namespace quorvel {

PortList QtPortBackend::list_ports() {
    PortList ports;
    const QList<QSerialPortInfo> found = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : found) {
        ports.push_back({info.systemLocation().toStdString(), info.description().toStdString()});
    }
    return ports;
}

std::unique_ptr<Port> QtPortBackend::create_port() {
    return std::make_unique<QtPort>(clock_);
}

std::unique_ptr<PortBackend> make_system_port_backend(Clock& clock) {
    return std::make_unique<QtPortBackend>(clock);
}

}  // namespace quorvel
