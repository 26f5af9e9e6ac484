// The Windows programs as a user starts them, under Wine on a virtual X screen: the program
// against the simulated board on COM1, and the demo with no board. A Linux program, since the
// board, its pseudo-terminal and the screenshots are Linux's; tools/windows-test and
// tools/check-windows-package run it with QUORVEL_WINDOWS_PROGRAM and QUORVEL_WINDOWS_DEMO naming
// the .exe files and QUORVEL_WINEPREFIX the Wine prefix. Runs in real time, as root.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/room_picture.h"

namespace quorvel::testing {
namespace {

using std::chrono::seconds;

// A new Wine server starts Wine's own services first, which takes a minute on a busy machine.
constexpr seconds WINE_START{180};

// Windows programs end their lines with CR LF.
std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::string required_environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

class ModemLogFile {
public:
    ~ModemLogFile() { std::filesystem::remove(path); }

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quorvel-wine-end-to-end-" + std::to_string(::getpid()) + ".log"))
                                 .string();
};

void expect_the_room(const QImage& screen, const std::string& saved_as) {
    screen.save(QString::fromStdString(saved_as));
    for (const std::string& fault : room_picture_faults(screen)) {
        ADD_FAILURE() << fault << " (screenshot: " << saved_as << ")";
    }
}

// Ctrl+C reaches a Windows console program under Wine as SIGINT to its process.
void expect_exit_on_ctrl_c(ChildProcess& program) {
    program.signal(SIGINT);
    const std::optional<int> status = program.wait_exit(seconds(30));
    ASSERT_TRUE(status.has_value()) << "still running after Ctrl+C";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string out = without_carriage_returns(program.output());
    const std::string exit_line = "\n🛑 Exit\n";
    EXPECT_TRUE(out.ends_with(exit_line)) << out;
    EXPECT_EQ(out.find("⚠"), std::string::npos) << out;
}

class WineEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0u) << "needs root (private mount namespaces)";
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    }
};

TEST_F(WineEndToEnd, TheProgramConnectsOnCom1ShowsTheRoomAndEndsOnCtrlC) {
    const std::string program_exe = required_environment("QUORVEL_WINDOWS_PROGRAM");
    ASSERT_FALSE(program_exe.empty()) << "QUORVEL_WINDOWS_PROGRAM names no quorvel.exe";
    const ScreenGrabber grabber;
    const ModemLogFile modem_log;
    ChildProcess board({QUORVEL_BOARD, "--pty", "--dtr-log", modem_log.path}, {});
    ASSERT_TRUE(board.wait_for("\n", seconds(10))) << "the board named no pseudo-terminal";
    const std::string board_port = board.output().substr(0, board.output().find('\n'));

    // The shim in the Wine process answers for the pseudo-terminal's modem lines, so that the
    // DTR pulse reaches the board, which restarts its sweep on it.
    ChildProcess program({QUORVEL_WINE_RUN, "--com1", board_port, program_exe},
                         modem_shim_environment(QUORVEL_MODEM_SHIM, modem_log.path));
    ASSERT_TRUE(program.wait_for("🔁 Opening COM1 (attempt 1)...", WINE_START)) << program.output();
    ASSERT_TRUE(program.wait_for("🟢 Connected on COM1", seconds(30))) << program.output();
    ASSERT_TRUE(program.wait_for("📡 Running… Ctrl+C to stop", seconds(30))) << program.output();

    expect_the_room(screenshot_of_the_room(grabber, seconds(90)), QUORVEL_PROGRAM_SCREENSHOT);
    expect_exit_on_ctrl_c(program);
}

TEST_F(WineEndToEnd, TheDemoDrawsItsBoardsRoomWithNoBoardAndEndsOnCtrlC) {
    const std::string demo_exe = required_environment("QUORVEL_WINDOWS_DEMO");
    ASSERT_FALSE(demo_exe.empty()) << "QUORVEL_WINDOWS_DEMO names no quorvel-demo.exe";
    const ScreenGrabber grabber;
    // A Wine server of its own, with no port: none left from the program's run can stand in.
    ChildProcess demo({QUORVEL_WINE_RUN, "--com1", "/dev/null", demo_exe}, {});
    ASSERT_TRUE(demo.wait_for("📡 Running… Ctrl+C to stop", WINE_START)) << demo.output();

    expect_the_room(screenshot_of_the_room(grabber, seconds(90)), QUORVEL_DEMO_SCREENSHOT);
    expect_exit_on_ctrl_c(demo);
}

}  // namespace
}  // namespace quorvel::testing
