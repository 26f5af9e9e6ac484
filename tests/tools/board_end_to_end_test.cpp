// The real program as a user starts it, against the simulated board as the machine's one serial
// port: it connects, draws the board's room and ends on Ctrl+C. Needs nothing beyond the program
// and its helpers, so it runs wherever they are built, under an emulator too. Runs in real time,
// under an X server, as root (for the private mount namespace).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/room_picture.h"

namespace quorvel::testing {
namespace {

using std::chrono::seconds;

const std::string CONNECTED = "🟢 Connected on /dev/ttyS0\n";
const std::string RUNNING = "\n📡 Running… Ctrl+C to stop\n\n";
const std::string EXIT = "\n🛑 Exit\n";

// The board's log of the modem lines, written by the shim in the program and followed by the
// board, which restarts its sweep when DTR drops as a real board resets.
class ModemLogFile {
public:
    ~ModemLogFile() { std::filesystem::remove(path); }

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quorvel-board-end-to-end-" + std::to_string(::getpid()) + ".log"))
                                 .string();
};

TEST(BoardEndToEnd, TheProgramConnectsShowsTheBoardsRoomAndEndsOnCtrlC) {
    if (::geteuid() != 0 || std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs root (a private mount namespace) and an X display";
    }
    // The connection to the X server comes first, so that the children's watchers are made on the
    // event loop it sets up.
    const ScreenGrabber grabber;
    const ModemLogFile modem_log;
    ChildProcess board({QUORVEL_BOARD, "--pty", "--dtr-log", modem_log.path}, {});
    ASSERT_TRUE(board.wait_for("\n", seconds(10))) << "the board named no pseudo-terminal";
    const std::string board_port = board.output().substr(0, board.output().find('\n'));

    ChildProcess program({QUORVEL_WITH_FAKE_PORT, board_port, QUORVEL_PROGRAM},
                         modem_shim_environment(QUORVEL_MODEM_SHIM, modem_log.path));
    ASSERT_TRUE(program.wait_for(CONNECTED + RUNNING, seconds(30))) << program.output();

    // One sweep there and back takes about 3 s at 9600 baud.
    const QImage screen = screenshot_of_the_room(grabber, seconds(60));
    screen.save(QStringLiteral(QUORVEL_BOARD_SCREENSHOT));
    for (const std::string& fault : room_picture_faults(screen)) {
        ADD_FAILURE() << fault;
    }

    program.signal(SIGINT);
    const std::optional<int> status = program.wait_exit(seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running after Ctrl+C";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string& out = program.output();
    EXPECT_EQ(out.find("⚠"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), EXIT.size())), EXIT) << out;
}

}  // namespace
}  // namespace quorvel::testing
