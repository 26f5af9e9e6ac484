// The real demo, its board hung up so that nothing more is drawn, on a desktop with a window
// manager: after each thing a user does with a window, the screen must show what a repaint from
// scratch shows, pixel for pixel, because nothing but Qt's own painting puts the picture there.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/x_client.h"
#include "tests/window/case_name.h"
#include "tests/window/covering_window.h"
#include "tests/window/desktop.h"
#include "tests/window/program_window.h"
#include "tests/window/screen.h"
#include "tests/window/waiting.h"

namespace quorvel::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

bool tool(const char* program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments) {
        list.append(QString::fromStdString(argument));
    }
    return run_tool(QString::fromLatin1(program), list).has_value();
}

// One thing a user does with the window and undoes; false when the desktop did not do it.
using Event = std::function<bool(ProgramWindow&, XClient&, pid_t)>;

bool minimise_and_restore(ProgramWindow& w, XClient&, pid_t) {
    return tool("xdotool", {"windowminimize", "--sync", w.tool_id()}) &&
           wait_until([&] { return !w.shown(); }, milliseconds(3000)) &&
           tool("xdotool", {"windowactivate", "--sync", w.tool_id()}) &&
           wait_until([&] { return w.shown(); }, milliseconds(3000));
}

bool switch_workspace_and_back(ProgramWindow& w, XClient&, pid_t) {
    return tool("wmctrl", {"-n", "2"}) && tool("wmctrl", {"-s", "1"}) &&
           wait_until([&] { return !w.shown(); }, milliseconds(3000)) &&
           tool("wmctrl", {"-s", "0"}) && wait_until([&] { return w.shown(); }, milliseconds(3000));
}

// openbox keeps a shaded window's client mapped: the radar's middle shows the desktop instead.
bool shade_and_unshade(ProgramWindow& w, XClient&, pid_t) {
    const ScreenArea area = w.area();
    const QImage before = grab(area);
    const auto middle_changed = [&] {
        const QPoint middle(area.width / 2, area.height / 2);
        return grab(area).pixel(middle) != before.pixel(middle);
    };
    return tool("wmctrl", {"-i", "-r", w.tool_id(), "-b", "add,shaded"}) &&
           wait_until(middle_changed, milliseconds(3000)) &&
           tool("wmctrl", {"-i", "-r", w.tool_id(), "-b", "remove,shaded"}) &&
           wait_until([&] { return !middle_changed(); }, milliseconds(3000));
}

// Another window, outside the window manager's placing, across the middle of the radar.
bool another_window_across(ProgramWindow& w, XClient&, pid_t) {
    const ScreenArea area = w.area();
    const QRect across(area.left + area.width / 4, area.top + area.height / 4, area.width / 2,
                       area.height);
    return cover_for_a_moment(across, area, milliseconds(3000));
}

bool resize_and_back(ProgramWindow& w, XClient&, pid_t) {
    const ScreenArea area = w.area();
    return tool("xdotool", {"windowsize", "--sync", w.tool_id(), "500", "380"}) &&
           tool("xdotool", {"windowsize", "--sync", w.tool_id(), std::to_string(area.width),
                            std::to_string(area.height)});
}

bool move_off_screen_and_back(ProgramWindow& w, XClient&, pid_t) {
    const ScreenArea area = w.area();
    return tool("xdotool", {"windowmove", "--sync", w.tool_id(), "1100", "900"}) &&
           tool("xdotool", {"windowmove", "--sync", w.tool_id(), std::to_string(area.left),
                            std::to_string(area.top)});
}

// The port button's prompt, opened over the window and closed unanswered.
bool open_and_close_the_prompt(ProgramWindow& w, XClient& x, pid_t pid) {
    const QPoint button = w.button_centre();
    if (!x.press(w.id(), button.x(), button.y())) {
        ADD_FAILURE() << "the press was refused";
        return false;
    }
    const auto prompt =
        static_cast<xcb_window_t>(find_window(pid, "Select COM Port", milliseconds(5000)));
    if (prompt == XCB_WINDOW_NONE) {
        ADD_FAILURE() << "no prompt after a press at " << button.x() << "," << button.y();
        return false;
    }
    // As the window manager's close button does.
    const bool closed = tool("wmctrl", {"-i", "-c", std::to_string(prompt)}) &&
                        wait_until([&] { return !x.is_shown(prompt); }, milliseconds(3000));
    EXPECT_TRUE(closed) << "the prompt stays";
    return closed;
}

struct Case {
    const char* name;
    Event event;
};

const Case MINIMISE{"minimise and restore", minimise_and_restore};
const Case WORKSPACE{"switch workspace and back", switch_workspace_and_back};
const Case SHADE{"shade and unshade", shade_and_unshade};
const Case ACROSS{"another window across it, then away", another_window_across};
const Case RESIZE{"resize and back", resize_and_back};
const Case OFF_SCREEN{"move off the screen and back", move_off_screen_and_back};
const Case PROMPT{"the port prompt opened and closed over it", open_and_close_the_prompt};

// One start of the demo and one event done to its window. Each case starts afresh: a repaint from
// scratch puts the current picture in the window's backing store, after which even a picture that
// bypassed it would look right.
struct WindowCase {
    const char* desktop;
    Environment environment;
    bool compositor;
    Case event;
};

void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.desktop << ": " << c.event.name;
}

class WindowEvents : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowEvents, TheScreenShowsWhatAFullRepaintShows) {
    const WindowCase& c = GetParam();
    ASSERT_TRUE(Desktop::current->compose(c.compositor)) << "xcompmgr did not start";
    XClient x;
    ASSERT_TRUE(x.connected());
    // The board hangs up a second and a half after the open sequence's 3.5 s: its sweep has drawn
    // dots and the sweep line by then, and nothing is drawn after.
    ChildProcess demo({QUORVEL_DEMO, "--hang-up-after", "5"}, c.environment);
    ASSERT_TRUE(demo.wait_for("device disconnected", seconds(30))) << demo.output();
    ProgramWindow window(x, demo.pid());
    ASSERT_TRUE(window.found()) << "no window of the demo is shown";
    EXPECT_EQ(window.status_fault({ConnectionStatus::Kind::unplugged, "DEMO"}), "");

    ASSERT_TRUE(c.event.event(window, x, demo.pid())) << "the desktop did not do it";
    const ScreenArea area = window.area();
    const QImage after = window.as_it_is();
    const QImage expected = window.fully_repainted();
    const long wrong = pixels_wrong(after, expected);
    EXPECT_EQ(wrong, 0) << "pixels wrong; the window at " << area.left << "," << area.top << " "
                        << area.width << "x" << area.height;
    if (wrong != 0) {
        keep_for_inspection(std::string(c.desktop) + "-" + c.event.name, after, expected);
    }
    demo.signal(SIGINT);
    EXPECT_TRUE(demo.wait_exit(seconds(10)).has_value());
    Desktop::current->compose(false);
}

const Environment NATIVE_CHILD_WINDOWS = {{"QT_USE_NATIVE_WINDOWS", "1"}};
const Environment NO_MIT_SHM = {{"QT_XCB_NO_MITSHM", "1"}};

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowEvents,
    ::testing::Values(
        WindowCase{"openbox", {}, false, MINIMISE}, WindowCase{"openbox", {}, false, WORKSPACE},
        WindowCase{"openbox", {}, false, SHADE}, WindowCase{"openbox", {}, false, ACROSS},
        WindowCase{"openbox", {}, false, RESIZE}, WindowCase{"openbox", {}, false, OFF_SCREEN},
        WindowCase{"openbox", {}, false, PROMPT}, WindowCase{"xcompmgr", {}, true, MINIMISE},
        WindowCase{"xcompmgr", {}, true, ACROSS},
        WindowCase{"native_child_windows", NATIVE_CHILD_WINDOWS, false, MINIMISE},
        WindowCase{"native_child_windows", NATIVE_CHILD_WINDOWS, false, RESIZE},
        WindowCase{"no_mit_shm", NO_MIT_SHM, false, MINIMISE}),
    [](const ::testing::TestParamInfo<WindowCase>& info) {
        return case_name(info.param.desktop, info.param.event.name);
    });

}  // namespace
}  // namespace quorvel::testing
