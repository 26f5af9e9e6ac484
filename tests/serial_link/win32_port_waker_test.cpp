// The Windows port as the program makes it, in Qt's event loop: arriving bytes must wake the
// loop's idle wait, and nothing else may. Runs under quorvel-wine-com, as win32_port_test does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>

#include "serial_link/line_reader.h"
#include "serial_link/steady_clock.h"
#include "serial_link/system_port_backend.h"
#include "tests/serial_link/com_board.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// The main loop's idle wait: Qt's event loop, woken by an event or by the timer at the latest.
std::chrono::duration<double> idle_wait(std::chrono::milliseconds at_most) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(at_most);
    const auto start = std::chrono::steady_clock::now();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return std::chrono::steady_clock::now() - start;
}

TEST(Win32PortWaking, ArrivingBytesWakeTheEventLoopAndNothingElseDoes) {
    int argc = 1;
    char name[] = "win32_port_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    SteadyClock clock;
    LineReader reader(clock);
    const std::unique_ptr<PortBackend> backend = make_system_port_backend();
    const std::unique_ptr<Port> port = backend->create_port();
    port->open("COM1");
    port->discard_input();
    ComBoard board;

    // A port whose event stayed signalled would end every wait at once.
    for (int wait = 0; wait < 3; ++wait) {
        EXPECT_GE(idle_wait(300ms), 250ms) << "woken with nothing arriving";
        EXPECT_EQ(reader.read_line(*port), std::nullopt);
    }

    board.write("90,42\n");
    std::optional<std::string> line;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!line && std::chrono::steady_clock::now() < deadline) {
        EXPECT_LT(idle_wait(5000ms), 4s) << "the bytes did not wake the loop";
        line = reader.read_line(*port);
    }
    EXPECT_EQ(line, "90,42\n");
}

}  // namespace
}  // namespace quorvel
