#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/radar_loop.h"
#include "serial_link/serial_link.h"
#include "tests/support/fakes/fake_clock.h"
#include "tests/support/fakes/fake_dialogs.h"
#include "tests/support/fakes/fake_display.h"
#include "tests/support/fakes/fake_port.h"

namespace quorvel::testing {

inline const std::string DEVICE = "/dev/ttyFAKE";

// The main loop over the real serial link, with fakes at every seam.
class RadarLoopTest : public ::testing::Test {
public:
    // Connects through the real open sequence, then forgets what it printed and waited.
    FakePort& connect() {
        link.open_serial(DEVICE);
        console.str("");
        clock.waits.clear();
        return *backend.last_port;
    }

    Journal journal;
    FakeClock clock;
    FakeBackend backend{journal, {{DEVICE, "fake board"}}};
    FakeDialogs dialogs;
    std::ostringstream console;
    SerialLink link{backend, clock, dialogs, console};
    FakeDisplay display;
    RadarLoop loop{link, display, clock, console};
};

}  // namespace quorvel::testing
