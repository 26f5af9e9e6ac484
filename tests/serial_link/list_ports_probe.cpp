// Prints the ports that QtPortBackend lists, one "{device}\t{description}" line each. Listing
// opens ttyS devices to probe them: run it only where /dev/ttyS0 is a fake board.
#include <QCoreApplication>
#include <iostream>

#include "serial_link/qt_port_backend.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    quorvel::QtPortBackend backend;
    for (const quorvel::PortEntry& port : backend.list_ports()) {
        std::cout << port.device << '\t' << port.description << '\n';
    }
    return 0;
}
