#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "base/clock.h"
#include "serial_link/dialogs.h"
#include "serial_link/port.h"

namespace quorvel {

// Owns the current connection `arduino` and the open sequence that fills it.
class SerialLink {
public:
    SerialLink(PortBackend& backend, Clock& clock, Dialogs& dialogs, std::ostream& console);

    PortList list_ports();
    void open_serial(const std::string& port);
    void close_serial();

    // The current connection, or nullptr when there is none.
    Port* arduino() const { return arduino_.get(); }

    Dialogs& dialogs() { return dialogs_; }

private:
    // One attempt: open, pulse DTR to restart the board, wait for it to boot, drop its noise.
    std::unique_ptr<Port> open_with_reset(const std::string& port);

    PortBackend& backend_;
    Clock& clock_;
    Dialogs& dialogs_;
    std::ostream& console_;
    std::unique_ptr<Port> arduino_;
};

}  // namespace quorvel
