// The Win32 port against COM1 under Wine, where COM1 is a pseudo-terminal that quorvel-wine-com
// feeds from COM2 (see com_board.h). Time is the test's own clock; only the board's bytes are real.
#include "serial_link/win32_port.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "serial_link/line_reader.h"
#include "serial_link/win32_port_error.h"
#include "tests/serial_link/com_board.h"
#include "tests/support/fakes/fake_clock.h"
#include "tools/programs/modem_shim/modem_log.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// How long the board's bytes may take to cross the relay and Wine's serial code.
constexpr DWORD ARRIVAL_MS = 5000;

class Win32PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        port.open("COM1");
        port.discard_input();
    }

    bool woken(DWORD within_ms = ARRIVAL_MS) {
        return WaitForSingleObject(port.arrival_event(), within_ms) == WAIT_OBJECT_0;
    }

    // The next line, taking lines as the main loop does: whenever the event wakes it.
    std::optional<std::string> next_line() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::optional<std::string> line = reader.read_line(port)) {
                return line;
            }
            woken(100);
        }
        return std::nullopt;
    }

    // Whether the event comes to rest once what arrived is in the buffer: a port whose event
    // stayed signalled would keep the event loop spinning.
    bool settles() {
        for (int round = 0; round < 10; ++round) {
            port.fill_buffer();
            if (!woken(200)) {
                return true;
            }
        }
        return false;
    }

    // Takes lines until the held partial line has the bytes written so far, as far as the port
    // can tell: its due time moves once they are in.
    void take_until_due_is(double due) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (reader.deadline() != due && std::chrono::steady_clock::now() < deadline) {
            woken(100);
            ASSERT_EQ(reader.read_line(port), std::nullopt);
        }
        ASSERT_EQ(reader.deadline(), due);
    }

    testing::FakeClock clock{100.0};
    Win32Port port;
    LineReader reader{clock};
    ComBoard board;
};

TEST_F(Win32PortTest, TheDtrPulseReachesTheBoard) {
    const char* log_path = std::getenv("QUORVEL_MODEM_LOG");
    if (log_path == nullptr) {
        GTEST_SKIP() << "QUORVEL_MODEM_LOG names no modem-line log";
    }
    // A Unix path, as the modem shim in Wine's own process writes it; Wine's Z: drive is the root.
    ModemLog log(std::string("Z:") + log_path);
    log.skip_existing();

    port.set_dtr(false);
    port.set_dtr(true);

    EXPECT_EQ(log.dtr_drops(), 1);
}

TEST_F(Win32PortTest, ArrivingLinesSignalTheEventAndAreTakenWithoutWaiting) {
    EXPECT_FALSE(woken(0)) << "signalled before any byte came";
    board.write("90,42\n45,7\n");

    ASSERT_TRUE(woken());
    EXPECT_EQ(next_line(), "90,42\n");
    EXPECT_EQ(next_line(), "45,7\n");
    EXPECT_EQ(reader.read_line(port), std::nullopt);
    EXPECT_TRUE(settles());
}

TEST_F(Win32PortTest, ALineWithoutLineFeedEndsOneSecondAfterItsLastByte) {
    board.write("12,34");
    take_until_due_is(101.0);

    clock.set(100.75);
    EXPECT_EQ(reader.read_line(port), std::nullopt);
    // A further byte within the gap restarts it.
    board.write("5");
    take_until_due_is(101.75);
    clock.set(101.5);
    EXPECT_EQ(reader.read_line(port), std::nullopt);
    clock.set(101.75);
    EXPECT_EQ(reader.read_line(port), "12,345");
    EXPECT_EQ(reader.deadline(), std::nullopt);
}

TEST_F(Win32PortTest, HoldsNoMoreThanItsCapWhileNoLinesAreTaken) {
    // As while a modal dialog is open: the event loop takes bytes in, nobody takes lines.
    std::string flood;
    while (flood.size() < 2 * Win32Port::MAX_BUFFERED) {
        flood += "90,42\n";
    }
    std::thread flooding([&] { board.write(flood); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (port.bytes_buffered() < Win32Port::MAX_BUFFERED &&
           std::chrono::steady_clock::now() < deadline) {
        woken(100);
        port.fill_buffer();
    }

    EXPECT_EQ(port.bytes_buffered(), Win32Port::MAX_BUFFERED);
    // Full, it stops watching: the event must not keep the loop busy.
    EXPECT_TRUE(settles());
    EXPECT_EQ(port.bytes_buffered(), Win32Port::MAX_BUFFERED);

    // Taking lines again makes room and reads on, in order, to the end of the flood. (Under
    // Wine nothing is lost: the pseudo-terminal holds the writer back.)
    std::size_t taken = 0;
    int wrong = 0;
    while (taken < flood.size()) {
        const std::optional<std::string> line = next_line();
        if (!line) {
            break;
        }
        wrong += *line != "90,42\n";
        taken += line->size();
    }
    flooding.join();
    EXPECT_EQ(taken, flood.size());
    EXPECT_EQ(wrong, 0);
}

TEST_F(Win32PortTest, AnUnpluggedBoardIsReportedOnceAndThePortThenShowsClosed) {
    board.write("90,");
    board.unplug();

    int reports = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (port.is_open() && std::chrono::steady_clock::now() < deadline) {
        woken(100);
        try {
            reader.read_line(port);
        } catch (const PortError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("COM1: device disconnected (", 0), 0U)
                << e.what();
            ++reports;
        }
    }

    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(reader.read_line(port), std::nullopt);
}

// A driver that fails every query of its queue, with a code that names no device gone.
BOOL WINAPI refuse_queue(HANDLE, LPDWORD, LPCOMSTAT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

TEST_F(Win32PortTest, AReadThatKeepsFailingWithAnyCodeIsReportedOnceAndThePortThenShowsClosed) {
    // COM1 is opened for one handle at a time.
    port.close();
    Win32Port failing(refuse_queue);
    failing.open("COM1");

    int reports = 0;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (failing.is_open() && std::chrono::steady_clock::now() < deadline) {
        WaitForSingleObject(failing.arrival_event(), 100);
        try {
            reader.read_line(failing);
        } catch (const PortError& e) {
            EXPECT_EQ(e.what(), "COM1: " + system_message(ERROR_INVALID_PARAMETER));
            ++reports;
        }
    }

    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(failing.is_open());
    EXPECT_EQ(reader.read_line(failing), std::nullopt);
}

TEST(Win32PortOpen, AMissingPortIsNamedAsNoSuchPort) {
    Win32Port port;
    try {
        port.open("COM199");
        FAIL() << "opened a missing port";
    } catch (const PortError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("COM199: no such port (", 0), 0U) << e.what();
    }
    EXPECT_FALSE(port.is_open());
}

}  // namespace
}  // namespace quorvel
