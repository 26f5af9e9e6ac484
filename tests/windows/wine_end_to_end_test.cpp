// The Windows programs as a user starts and uses them, under Wine on a virtual X screen: the
// program against the simulated board on COM1, COM1 chosen again with the port button, and the
// demo with no board. A Linux program, since the board, its pseudo-terminal, the screenshots and
// the pointer and keyboard are Linux's; tools/windows-test and
// tools/check-windows-package run it with QUORVEL_WINDOWS_PROGRAM and QUORVEL_WINDOWS_DEMO naming
// the .exe files and QUORVEL_WINEPREFIX the Wine prefix. Runs in real time, as root.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/room_picture.h"
#include "tests/support/x_client.h"
#include "tools/modem_shim/modem_log.h"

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

// The port button: a strip of its colour, wider than high, with its label inked on it. Under Wine
// the label's emoji falls back to a colour bitmap font that Qt's GDI font engine once measured
// as nothing or as millions of pixels: the button then came out as a thin upright bar, or the
// window as wide as the measurement.
std::vector<std::string> button_faults(const QImage& screen) {
    const QColor button(QStringLiteral("#2ecc71"));
    QRect box;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (screen.pixelColor(x, y) == button) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    if (box.isEmpty()) {
        return {"no button on the screen"};
    }
    std::vector<std::string> faults;
    if (box.width() < 4 * box.height() || box.height() > 40) {
        faults.push_back("the button is " + std::to_string(box.width()) + " x " +
                         std::to_string(box.height()) + " pixels, not a one-line label's");
    }
    // The label's black, blended into the button's green at its edges.
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor pixel = screen.pixelColor(x, y);
            ink += pixel.red() * 10 <= button.red() * 7 &&
                   pixel.green() * 10 <= button.green() * 7 &&
                   pixel.blue() * 10 <= button.blue() * 7;
        }
    }
    if (ink < 60) {
        faults.push_back("the button's label has " + std::to_string(ink) + " inked pixels");
    }
    return faults;
}

void expect_the_window(const QImage& screen, const std::string& saved_as) {
    screen.save(QString::fromStdString(saved_as));
    for (const std::string& fault : room_picture_faults(screen)) {
        ADD_FAILURE() << fault << " (screenshot: " << saved_as << ")";
    }
    for (const std::string& fault : button_faults(screen)) {
        ADD_FAILURE() << fault << " (screenshot: " << saved_as << ")";
    }
}

// The port button, in the strip along the window's foot, 6 pixels in from its left end.
bool press_port_button(XClient& x, xcb_window_t window) {
    const int height = x.size_of(window).second;
    return x.press(window, 20, height - 16);
}

// Whether the modem log shows DTR dropping within `within`: the reset that the program gives the
// board on opening the port, which restarts the board's sweep.
bool dtr_pulse_seen(ModemLog& log, seconds within) {
    for (const auto end = std::chrono::steady_clock::now() + within;
         std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        if (log.dtr_drops() > 0) {
            return true;
        }
    }
    return false;
}

// Far enough for the sweep line's own width and a step of the servo not to count.
constexpr double SWEEP_MOVED_DEGREES = 5.0;

bool sweep_moved_on(const QImage& screen, double from) {
    const std::optional<double> sweep = sweep_degrees(screen);
    return sweep && std::abs(*sweep - from) >= SWEEP_MOVED_DEGREES;
}

// Screenshots until one is `right`, or `within` is up; returns the last one taken.
template <class Right>
QImage screenshot_until(const ScreenGrabber& grabber, Right right, seconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    QImage screen = grabber.grab();
    while (!right(screen) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        screen = grabber.grab();
    }
    return screen;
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

// One run, since each start of Wine costs tens of seconds: the program connects by itself, draws,
// and then the user picks the same port again from the button's prompt.
TEST_F(WineEndToEnd, TheProgramConnectsOnCom1ShowsTheRoomReopensTheChosenPortAndEndsOnCtrlC) {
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

    const QImage room = screenshot_of_the_room(grabber, seconds(90));
    expect_the_window(room, QUORVEL_PROGRAM_SCREENSHOT);

    XClient x;
    ASSERT_TRUE(x.connected());
    const xcb_window_t window = x.wait_for_window(std::nullopt, "Quorvel", seconds(10));
    ASSERT_NE(window, XCB_WINDOW_NONE) << "no window of the program is shown";
    ASSERT_TRUE(press_port_button(x, window)) << "the X server took no pointer input";
    const xcb_window_t prompt = x.wait_for_window(std::nullopt, "Select COM Port", seconds(30));
    ASSERT_NE(prompt, XCB_WINDOW_NONE) << "the button opened no prompt: " << program.output();
    // Wine shows the prompt's window a moment before it draws the prompt in it, and until then
    // the radar beneath shows through.
    const ScreenArea area = x.area_of(prompt);
    const QRect prompt_area(area.left, area.top, area.width, area.height);
    ASSERT_TRUE(shows_the_radar(room, prompt_area)) << "the prompt opened away from the radar";
    const QImage asked = screenshot_until(
        grabber, [&](const QImage& screen) { return !shows_the_radar(screen, prompt_area); },
        seconds(30));
    asked.save(QStringLiteral(QUORVEL_PROMPT_SCREENSHOT));
    EXPECT_FALSE(shows_the_radar(asked, prompt_area))
        << "the prompt is never drawn (screenshot: " << QUORVEL_PROMPT_SCREENSHOT << ")";

    // The program opened COM1 by itself at start-up, which it does only when it is the one port
    // listed: the prompt's number 0.
    ModemLog modem_lines(modem_log.path);
    modem_lines.skip_existing();
    const std::size_t answered_at = program.output().size();
    ASSERT_TRUE(x.type("0\n")) << "the X server took no keyboard input";
    ASSERT_TRUE(program.wait_for("🟢 Connected on COM1", seconds(30), answered_at))
        << program.output();
    const std::string reopened =
        "🔌 Port closed\n🔁 Opening COM1 (attempt 1)...\n🟢 Connected on COM1\n";
    EXPECT_TRUE(
        without_carriage_returns(program.output().substr(answered_at)).starts_with(reopened))
        << program.output();
    EXPECT_TRUE(dtr_pulse_seen(modem_lines, seconds(5))) << "the board's DTR never dropped";
    EXPECT_FALSE(x.is_shown(prompt)) << "the prompt is still shown";

    const std::optional<double> reopened_at = sweep_degrees(grabber.grab());
    ASSERT_TRUE(reopened_at.has_value()) << "no sweep line on the screen";
    const QImage drawing = screenshot_until(
        grabber,
        [&](const QImage& screen) {
            return sweep_moved_on(screen, *reopened_at) && room_picture_faults(screen).empty();
        },
        seconds(90));
    EXPECT_TRUE(sweep_moved_on(drawing, *reopened_at))
        << "the sweep line stays at " << *reopened_at << " degrees after the reopen";
    expect_the_window(drawing, QUORVEL_REOPENED_SCREENSHOT);
    expect_exit_on_ctrl_c(program);
}

TEST_F(WineEndToEnd, TheDemoDrawsItsBoardsRoomWithNoBoardAndEndsOnCtrlC) {
    const std::string demo_exe = required_environment("QUORVEL_WINDOWS_DEMO");
    ASSERT_FALSE(demo_exe.empty()) << "QUORVEL_WINDOWS_DEMO names no quorvel-demo.exe";
    const ScreenGrabber grabber;
    // A Wine server of its own, with no port: none left from the program's run can stand in.
    ChildProcess demo({QUORVEL_WINE_RUN, "--com1", "/dev/null", demo_exe}, {});
    ASSERT_TRUE(demo.wait_for("📡 Running… Ctrl+C to stop", WINE_START)) << demo.output();

    expect_the_window(screenshot_of_the_room(grabber, seconds(90)), QUORVEL_DEMO_SCREENSHOT);
    expect_exit_on_ctrl_c(demo);
}

}  // namespace
}  // namespace quorvel::testing
