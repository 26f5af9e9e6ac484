// The Windows programs as a user starts and uses them, under Wine on a virtual X screen: the
// program against the simulated board on COM1, COM1 chosen again with the port button, the demo
// with no board at 96, 120 and 144 DPI, and a start-up failure in a console of its own. A Linux
// program, since the board, its pseudo-terminal, the screenshots and the pointer and keyboard are
// Linux's; tools/windows-test and tools/check-windows-package run it with QUORVEL_WINDOWS_PROGRAM
// and QUORVEL_WINDOWS_DEMO naming the .exe files and QUORVEL_WINEPREFIX the Wine prefix. Runs in
// real time, as root.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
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
#include "tools/programs/modem_shim/modem_log.h"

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

// The port button: a strip of its colour, wider than high, one line of text high at the screen's
// `dpi`, with its label inked on it. Under Wine the label's emoji falls back to a colour bitmap
// font that Qt's GDI font engine once measured as nothing or as millions of pixels: the button
// then came out as a thin upright bar, or the window as wide as the measurement; at 120 and 144
// DPI, as a tall block over the radar's room.
std::vector<std::string> button_faults(const QImage& screen, int dpi = 96) {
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
    if (box.width() < 4 * box.height() || box.height() > 40 * dpi / 96) {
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

void expect_the_window(const QImage& screen, const std::string& saved_as, int dpi = 96) {
    screen.save(QString::fromStdString(saved_as));
    for (const std::string& fault : room_picture_faults(screen)) {
        ADD_FAILURE() << fault << " (screenshot: " << saved_as << ")";
    }
    for (const std::string& fault : button_faults(screen, dpi)) {
        ADD_FAILURE() << fault << " (screenshot: " << saved_as << ")";
    }
}

// The icons that Wine gives a window's X window (_NET_WM_ICON) from its window class's icon,
// which is what Windows' title bar, taskbar and Alt+Tab show.
std::vector<QImage> window_icons(xcb_window_t window) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    std::vector<QImage> icons;
    const std::string name = "_NET_WM_ICON";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (atom != nullptr) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            x, xcb_get_property(x, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 20), nullptr);
        if (property != nullptr && property->format == 32) {
            const auto* values =
                static_cast<const std::uint32_t*>(xcb_get_property_value(property));
            const std::size_t count =
                static_cast<std::size_t>(xcb_get_property_value_length(property)) / 4;
            for (std::size_t at = 0; at + 2 <= count;) {
                const std::uint32_t width = values[at];
                const std::uint32_t height = values[at + 1];
                if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
                    at + 2 + std::size_t{width} * height > count) {
                    break;
                }
                QImage icon(static_cast<int>(width), static_cast<int>(height),
                            QImage::Format_ARGB32);
                for (std::uint32_t y = 0; y < height; ++y) {
                    for (std::uint32_t x_at = 0; x_at < width; ++x_at) {
                        icon.setPixel(static_cast<int>(x_at), static_cast<int>(y),
                                      values[at + 2 + y * width + x_at]);
                    }
                }
                icons.push_back(icon);
                at += 2 + std::size_t{width} * height;
            }
        }
        std::free(property);
    }
    std::free(atom);
    xcb_disconnect(x);
    return icons;
}

// How far `icon` is from the program's own icon at its size (its picture of that size, or its
// next larger one scaled down, as Windows does at 120 and 144 DPI), as the mean difference of
// the pixels' channels (0 to 255) with both drawn on black.
double distance_to_program_icon(const QImage& icon) {
    QImageReader reader(QStringLiteral(QUORVEL_PROGRAM_ICON));
    QImage own;
    for (int index = 0; reader.jumpToImage(index); ++index) {
        const QImage candidate = reader.read();
        const bool large_enough = candidate.width() >= icon.width();
        if (own.isNull() ||
            (large_enough && (own.width() < icon.width() || candidate.width() < own.width()))) {
            own = candidate;
        }
    }
    own = own.scaled(icon.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage shown = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < own.height(); ++y) {
        for (int x = 0; x < own.width(); ++x) {
            const QRgb a = own.pixel(x, y);
            const QRgb b = shown.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        }
    }
    return sum / (3.0 * own.width() * own.height());
}

void expect_the_program_icon(xcb_window_t window) {
    const std::vector<QImage> icons = window_icons(window);
    ASSERT_FALSE(icons.empty()) << "the window has no icon";
    for (const QImage& icon : icons) {
        // Wine scales and blends; another icon differs by far more.
        EXPECT_LT(distance_to_program_icon(icon), 20.0)
            << "the window's " << icon.width() << "-pixel icon is not the program's";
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

// Wine takes the screen's DPI from the prefix's registry, read when its server starts.
void set_wine_dpi(int dpi) {
    ChildProcess reg({QUORVEL_WINE_RUN, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v",
                      "LogPixels", "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"},
                     {});
    const std::optional<int> status = reg.wait_exit(WINE_START);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << reg.output();
}

class WineDemoAtDpi : public WineEndToEnd, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override { set_wine_dpi(96); }
};

TEST_P(WineDemoAtDpi, DrawsItsBoardsRoomWithNoBoardWithTheProgramIconAndEndsOnCtrlC) {
    const std::string demo_exe = required_environment("QUORVEL_WINDOWS_DEMO");
    ASSERT_FALSE(demo_exe.empty()) << "QUORVEL_WINDOWS_DEMO names no quorvel-demo.exe";
    const int dpi = GetParam();
    set_wine_dpi(dpi);
    const ScreenGrabber grabber;
    // A Wine server of its own, with no port: none left from the program's run can stand in.
    ChildProcess demo({QUORVEL_WINE_RUN, "--com1", "/dev/null", demo_exe}, {});
    ASSERT_TRUE(demo.wait_for("📡 Running… Ctrl+C to stop", WINE_START)) << demo.output();

    const std::string saved_as =
        std::string(QUORVEL_DEMO_SCREENSHOT_STEM) + "-" + std::to_string(dpi) + "dpi.png";
    expect_the_window(screenshot_of_the_room(grabber, seconds(90)), saved_as, dpi);
    XClient x;
    ASSERT_TRUE(x.connected());
    const xcb_window_t window = x.wait_for_window(std::nullopt, "Quorvel", seconds(10));
    ASSERT_NE(window, XCB_WINDOW_NONE) << "no window of the demo is shown";
    expect_the_program_icon(window);
    expect_exit_on_ctrl_c(demo);
}

INSTANTIATE_TEST_SUITE_P(Dpi, WineDemoAtDpi, ::testing::Values(96, 120, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "At" + std::to_string(info.param) + "Dpi";
                         });

// Started from the Start menu or Explorer, the program has a console of its own, which closes as
// it ends: a start-up failure is then shown in a box too. `start` gives it such a console under
// Wine; the platform plugin named here does not exist, so no window system starts. Qt shows a box
// of its own only for a process with no console window, as one run straight from Wine is.
TEST_F(WineEndToEnd, AStartUpFailureInAConsoleOfItsOwnStaysOnScreenInABox) {
    const std::string program_exe = required_environment("QUORVEL_WINDOWS_PROGRAM");
    ASSERT_FALSE(program_exe.empty()) << "QUORVEL_WINDOWS_PROGRAM names no quorvel.exe";
    const ScreenGrabber grabber;
    ChildProcess program({QUORVEL_WINE_RUN, "--com1", "/dev/null", "start", "/wait", "/unix",
                          program_exe, "-platform", "none"},
                         {});
    XClient x;
    ASSERT_TRUE(x.connected());
    const xcb_window_t box = x.wait_for_window(std::nullopt, "Quorvel", WINE_START);
    ASSERT_NE(box, XCB_WINDOW_NONE) << "no box: " << program.output();
    // Wine maps the box a moment before it draws its text.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    grabber.grab().save(QStringLiteral(QUORVEL_FAILURE_SCREENSHOT));
    EXPECT_FALSE(program.wait_exit(seconds(3)).has_value()) << "ended with its box still shown";
    // As the box's close button does; the program ends once its box is closed.
    x.close(box);
    const std::optional<int> status = program.wait_exit(seconds(30));
    ASSERT_TRUE(status.has_value()) << "still running after its box was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
}

}  // namespace
}  // namespace quorvel::testing
