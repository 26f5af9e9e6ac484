#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "serial_link/qt_port_backend.h"
#include "serial_link/serial_link.h"
#include "serial_link/steady_clock.h"
#include "tests/serial_link/journalled_link.h"
#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

struct LineChange {
    long long nanoseconds;
    std::string line;  // "DTR 0", "RTS 1", ...
};

std::vector<LineChange> read_modem_log(const std::filesystem::path& path) {
    std::vector<LineChange> changes;
    std::ifstream log(path);
    LineChange change;
    std::string name;
    int level = 0;
    while (log >> change.nanoseconds >> name >> level) {
        change.line = name + " " + std::to_string(level);
        changes.push_back(change);
    }
    return changes;
}

long long monotonic_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Waits until the log holds `count` changes, for at most five seconds.
bool wait_for_changes(const std::filesystem::path& log, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (read_modem_log(log).size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ModemLog : public ::testing::Test {
protected:
    void SetUp() override {
        path = std::filesystem::temp_directory_path() /
               ("quorvel-modem-" + std::to_string(getpid()) + ".log");
        std::filesystem::remove(path);
        setenv("QUORVEL_MODEM_LOG", path.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QUORVEL_MODEM_LOG");
        std::filesystem::remove(path);
    }

    std::filesystem::path path;
};

TEST_F(ModemLog, TheRealPulseRestartsTheBoardAndItsBootOutputNeverReachesARead) {
    PseudoTerminal board;
    // The board talks while DTR is low and while it boots, as a real one would.
    std::thread noisy_board([&] {
        if (wait_for_changes(path, 3)) {  // asserted on open, then DTR dropped
            board.write("noise while held in reset\n");
        }
        if (wait_for_changes(path, 4)) {
            board.write("booting\n12,");
        }
    });
    SteadyClock clock;
    QtPortBackend backend;
    Journal journal;
    FakeDialogs dialogs(journal);
    std::ostringstream console;
    SerialLink link(backend, clock, dialogs, console);

    link.open_serial(board.slave_path());
    const long long returned = monotonic_nanoseconds();
    noisy_board.join();

    ASSERT_NE(link.arduino(), nullptr);
    const std::vector<LineChange> changes = read_modem_log(path);
    ASSERT_EQ(changes.size(), 4U);
    EXPECT_EQ(changes[0].line, "DTR 1");
    EXPECT_EQ(changes[1].line, "RTS 1");
    EXPECT_EQ(changes[2].line, "DTR 0");
    EXPECT_EQ(changes[3].line, "DTR 1");
    EXPECT_GE(changes[3].nanoseconds - changes[2].nanoseconds, 500'000'000LL);
    EXPECT_GE(returned - changes[3].nanoseconds, 3'000'000'000LL);
    EXPECT_EQ(console.str(), "🔁 Opening " + board.slave_path() +
                                 " (attempt 1)...\n🟢 Connected on " + board.slave_path() + "\n");

    board.write("90,42\n");
    std::optional<std::string> line;
    for (const auto deadline = std::chrono::steady_clock::now() + 2s;
         !line && std::chrono::steady_clock::now() < deadline;) {
        QCoreApplication::processEvents();
        line = link.read_line();
    }
    EXPECT_EQ(line, "90,42\n");
}

TEST(ModemShim, AnswersTheUartQueryForAPseudoTerminalOnly) {
    PseudoTerminal board;
    const int fd = ::open(board.slave_path().c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    serial_struct uart{};
    EXPECT_EQ(ioctl(fd, TIOCGSERIAL, &uart), 0);
    EXPECT_EQ(uart.type, PORT_16550A);
    ::close(fd);

    const int not_a_tty = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(not_a_tty, 0);
    EXPECT_EQ(ioctl(not_a_tty, TIOCGSERIAL, &uart), -1);
    ::close(not_a_tty);
}

TEST(PortListing, FindsAPseudoTerminalBoundOverTheFirstSerialPort) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "binding over /dev/ttyS0 in a private namespace needs root";
    }
    PseudoTerminal board;
    // The child inherits this process's preloaded modem shim: where Qt lists through udev, it
    // keeps a ttyS port only if the port answers the UART query.
    QProcess lister;
    lister.start(
        QStringLiteral(QUORVEL_WITH_FAKE_PORT),
        {QString::fromStdString(board.slave_path()), QStringLiteral(QUORVEL_LIST_PORTS_PROBE)});
    ASSERT_TRUE(lister.waitForFinished(30000));
    ASSERT_EQ(lister.exitCode(), 0) << lister.readAllStandardError().toStdString();

    const std::string listing = lister.readAllStandardOutput().toStdString();
    EXPECT_NE(listing.find("/dev/ttyS0\t"), std::string::npos) << listing;
}

}  // namespace
}  // namespace quorvel::testing
