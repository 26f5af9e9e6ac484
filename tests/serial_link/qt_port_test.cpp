#include "serial_link/qt_port.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/pty/pseudo_terminal.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A fake board on a pseudo-terminal, read through the real QSerialPort path.
class QtPortTest : public ::testing::Test {
protected:
    void SetUp() override { port.open(board.slave_path()); }

    // Uses the port until it closes, for at most two seconds, pumping the event loop as the
    // main loop does; returns how often it threw.
    int failures_until_closed(const std::function<void()>& use) {
        int failures = 0;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (port.is_open() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            try {
                use();
            } catch (const PortError& e) {
                EXPECT_EQ(e.what(), board.slave_path() + ": device disconnected");
                ++failures;
            }
        }
        return failures;
    }

    struct Reads {
        std::vector<std::string> lines;  // the non-empty ones
        int reports = 0;                 // lines too long
    };

    // Reads as the main loop does, a line whenever bytes are waiting, until `last` comes or the
    // time is up.
    Reads read_until(const std::string& last, std::chrono::seconds within) {
        Reads reads;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline &&
               (reads.lines.empty() || reads.lines.back() != last)) {
            QCoreApplication::processEvents();
            if (port.bytes_waiting() == 0) {
                continue;
            }
            try {
                if (std::string line = port.read_line(); !line.empty()) {
                    reads.lines.push_back(line);
                }
            } catch (const LineTooLongError& e) {
                EXPECT_STREQ(e.what(), "line longer than 1024 bytes was dropped");
                ++reads.reports;
            }
        }
        return reads;
    }

    PseudoTerminal board;
    QtPort port;
};

TEST_F(QtPortTest, OpensAt9600BaudEightDataBitsNoParityOneStopBitNoFlowControl) {
    const int fd = ::open(board.slave_path().c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(fd, &settings), 0);
    ::close(fd);

    EXPECT_EQ(cfgetispeed(&settings), B9600);
    EXPECT_EQ(cfgetospeed(&settings), B9600);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0U);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0U);
}

TEST_F(QtPortTest, ReadsOneLineUpToAndIncludingItsLineFeed) {
    board.write("90,42\n45,7\n");

    EXPECT_EQ(port.read_line(), "90,42\n");
    EXPECT_EQ(port.read_line(), "45,7\n");
}

TEST_F(QtPortTest, ALineOfExactlyTheLimitWithItsLineFeedReadsWhole) {
    const std::string longest = std::string(Port::MAX_LINE - 1, '9') + "\n";
    board.write(longest);

    EXPECT_EQ(port.read_line(), longest);
}

TEST_F(QtPortTest, ALineOverTheLimitIsReportedOnceAndDroppedUpToItsLineFeed) {
    // Cut at the limit, this line once stored 4 in cell 140; its rest then came as a line.
    const std::string over = "140," + std::string(Port::MAX_LINE - 5, '0') + "44\n";
    ASSERT_EQ(over.size(), Port::MAX_LINE + 2);
    // Its line feed comes only after the read that meets the cut.
    board.write(over.substr(0, Port::MAX_LINE + 1));
    EXPECT_THROW(port.read_line(), LineTooLongError);
    board.write("\n90,42\n");

    const Reads reads = read_until("90,42\n", 2s);

    EXPECT_EQ(reads.reports, 0);
    EXPECT_EQ(reads.lines, std::vector<std::string>{"90,42\n"});
}

TEST_F(QtPortTest, AMegabyteLineIsReportedOnceAndDroppedAsItArrives) {
    // The rest of the line comes long after the cut, in pieces: the reads in between must return
    // rather than wait for it, and must not take its pieces for lines.
    std::string megabyte;
    while (megabyte.size() < 1024 * 1024) {
        megabyte += "1,";
    }
    bool flooded = false;
    std::thread flood([&] { flooded = board.write_within(megabyte + "1\n90,42\n", 20s); });

    const Reads reads = read_until("90,42\n", 20s);
    flood.join();

    EXPECT_TRUE(flooded);

    EXPECT_EQ(reads.reports, 1);
    EXPECT_EQ(reads.lines, std::vector<std::string>{"90,42\n"});
}

TEST_F(QtPortTest, KeepsWaitingWhileBytesComeAndReturnsThemOnceTheBoardFallsSilent) {
    // Gaps a quarter of the time-out long, adding up to one and a half times it: a single overall
    // deadline would return only the start, and each gap leaves 750 ms of room.
    std::thread slow_board([this] {
        for (const char* piece : {"1", "2", ",", "3", "4", "5", "6"}) {
            std::this_thread::sleep_for(250ms);
            board.write(piece);
        }
    });

    const std::string line = port.read_line();
    slow_board.join();

    EXPECT_EQ(line, "12,3456");
}

TEST_F(QtPortTest, AnUnpluggedBoardFailsTheNextCheckOnceAndThenShowsClosed) {
    board.hang_up();

    // The main loop's view of the port: waiting bytes, after each pump of the event loop.
    EXPECT_EQ(failures_until_closed([this] { port.bytes_waiting(); }), 1);
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(port.bytes_waiting(), 0);
}

TEST_F(QtPortTest, AnUnpluggedBoardFailsAPendingReadOnceAndThenShowsClosed) {
    board.write("90,");
    board.hang_up();

    EXPECT_EQ(failures_until_closed([this] { port.read_line(); }), 1);
    EXPECT_FALSE(port.is_open());
}

TEST(QtPortErrors, AMissingDeviceIsNamedWithTheSystemsReason) {
    QtPort port;
    try {
        port.open("/dev/quorvel-no-such-port");
        FAIL() << "opened a missing device";
    } catch (const PortError& e) {
        EXPECT_STREQ(e.what(), "/dev/quorvel-no-such-port: No such file or directory");
    }
    EXPECT_FALSE(port.is_open());
}

TEST(QtPortErrors, APortHeldElsewhereIsAPermissionFailureWithTheGroupHint) {
    // Root passes every mode check, but not another holder's lock, which Qt reports as a
    // permission failure too.
    PseudoTerminal board;
    QtPort holder;
    holder.open(board.slave_path());
    QtPort port;
    try {
        port.open(board.slave_path());
        FAIL() << "opened a port held by another";
    } catch (const PortError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind(board.slave_path() + ": Permission", 0), 0U) << message;
        EXPECT_NE(message.find("dialout"), std::string::npos) << message;
    }
    EXPECT_FALSE(port.is_open());
}

}  // namespace
}  // namespace quorvel
