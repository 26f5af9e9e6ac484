// quorvel-firmware-sim as a program: its pseudo-terminal, and its reset by the modem-line log.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QProcess>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto DEADLINE = std::chrono::seconds(10);

// The host end of the board's serial line, read the way a terminal program would.
class SerialLine {
public:
    explicit SerialLine(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK)) {
        termios raw{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(fd_, TCSANOW, &raw);
        }
    }
    ~SerialLine() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    bool is_open() const { return fd_ >= 0; }

    // Reads until `text` has arrived, and drops what came up to it; false at the deadline.
    bool wait_for(const std::string& text) {
        const auto deadline = Clock::now() + DEADLINE;
        std::size_t found = 0;
        while ((found = received_.find(text)) == std::string::npos && Clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) > 0) {
                char buffer[256];
                const ssize_t count = ::read(fd_, buffer, sizeof buffer);
                if (count > 0) {
                    received_.append(buffer, static_cast<std::size_t>(count));
                }
            }
        }
        if (found == std::string::npos) {
            return false;
        }
        received_.erase(0, found + text.size());
        return true;
    }

private:
    int fd_;
    std::string received_;
};

// Reads the simulator's standard output until a whole line equal to `line` has come.
bool wait_for_line(QProcess& sim, const QByteArray& line) {
    const auto deadline = Clock::now() + DEADLINE;
    while (Clock::now() < deadline) {
        while (sim.canReadLine()) {
            if (sim.readLine().trimmed() == line) {
                return true;
            }
        }
        sim.waitForReadyRead(50);
    }
    return false;
}

TEST(FirmwareSimProgram, OffersTheBoardOnAPseudoTerminalAndResetsItWhenDtrDrops) {
    const std::filesystem::path modem_log =
        std::filesystem::temp_directory_path() /
        ("quorvel-firmware-sim-test-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(modem_log);

    QProcess sim;
    sim.start(QStringLiteral(QUORVEL_FIRMWARE_SIM),
              {QStringLiteral("--modem-log"), QString::fromStdString(modem_log.string())});
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(sim.waitForReadyRead(10'000));
    const std::string slave = sim.readLine().trimmed().toStdString();
    ASSERT_TRUE(slave.starts_with("/dev/pts/")) << slave;

    SerialLine line(slave);
    ASSERT_TRUE(line.is_open());
    EXPECT_TRUE(line.wait_for("Quorvel radar ready\r\n"));
    EXPECT_TRUE(line.wait_for("\r\n2,")) << "the sweep has begun";

    std::ofstream(modem_log, std::ios::app) << "100 DTR 1\n200 RTS 1\n300 DTR 0\n";
    EXPECT_TRUE(wait_for_line(sim, "reset"));
    EXPECT_TRUE(line.wait_for("Quorvel radar ready\r\n0,"));

    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(5'000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    std::filesystem::remove(modem_log);
}

}  // namespace
}  // namespace quorvel
