// The Windows program under Wine while its open sequence fails attempt after attempt: its window
// must go on handling the window system's messages throughout the five pauses, as Windows
// requires of a window that is not to be marked "Not Responding", and repaint what another
// window uncovers. Wine answers a window manager's ping only from the window's own thread while
// that thread handles its messages, so the ping's answers time the gaps between them. Run as
// wine_end_to_end_test.cpp's cases are.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/room_picture.h"
#include "tests/support/window_ping.h"
#include "tests/support/x_client.h"
#include "tools/programs/pty/pseudo_terminal.h"

namespace quorvel::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A new Wine server starts Wine's own services first, which takes a minute on a busy machine.
constexpr seconds WINE_START{180};
constexpr std::chrono::duration<double> MOST_UNANSWERED = milliseconds(100);

// Under Wine the lines end with CR LF.
const std::string FIFTH_FAILURE = "(attempt 5)...\r\n⚠ Port open failed";

bool within(const std::function<bool()>& done, std::chrono::milliseconds time) {
    for (const auto end = std::chrono::steady_clock::now() + time;
         std::chrono::steady_clock::now() < end;) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    return done();
}

// A red window of the test's own, outside any window manager's placing, and the screen's red
// pixels as the X server has them. Looks at the covered area alone, so that its screenshots do
// not keep the X server from passing the pings on.
class Cover {
public:
    Cover() : x_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {}

    // Shows the window over `area` until it shows on the screen, then destroys it: the program's
    // window must repaint what it uncovers. False when it never showed.
    bool cover_and_uncover(const QRect& area) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_.get())).data;
        const xcb_window_t cover = xcb_generate_id(x_.get());
        // A 24-bit true-colour screen, as xvfb-run's is.
        const std::uint32_t values[] = {RED, 1};
        xcb_create_window(
            x_.get(), XCB_COPY_FROM_PARENT, cover, screen->root,
            static_cast<std::int16_t>(area.left()), static_cast<std::int16_t>(area.top()),
            static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(area.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(x_.get(), cover);
        xcb_flush(x_.get());
        const bool shown = within([&] { return red_pixels(area) == area.width() * area.height(); },
                                  milliseconds(2000));
        xcb_destroy_window(x_.get(), cover);
        xcb_flush(x_.get());
        return shown;
    }

    // How many pixels of `area` on the screen are the cover's red; -1 when the server says none.
    long red_pixels(const QRect& area) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_.get())).data;
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(x_.get(),
                                xcb_get_image(x_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                              static_cast<std::int16_t>(area.left()),
                                              static_cast<std::int16_t>(area.top()),
                                              static_cast<std::uint16_t>(area.width()),
                                              static_cast<std::uint16_t>(area.height()), ~0U),
                                nullptr),
            &std::free);
        if (!image || image->depth != 24) {
            return -1;
        }
        // 32 bits a pixel at depth 24, in the server's byte order, which is this machine's.
        const auto* pixels =
            reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
        const int count = xcb_get_image_data_length(image.get()) / 4;
        return std::count_if(pixels, pixels + count,
                             [](std::uint32_t pixel) { return (pixel & 0xffffff) == RED; });
    }

private:
    static constexpr std::uint32_t RED = 0xff0000;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x_;
};

// With no modem shim the pseudo-terminal refuses the DTR pulse, so every attempt fails; the first
// sequence runs at start-up before the window exists, the second from the port button over it.
TEST(WineOpenSequence, TheWindowAnswersThroughAFailingOpen) {
    ASSERT_EQ(::geteuid(), 0u) << "needs root (private mount namespaces)";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    const char* program_exe = std::getenv("QUORVEL_WINDOWS_PROGRAM");
    ASSERT_NE(program_exe, nullptr) << "QUORVEL_WINDOWS_PROGRAM names no quorvel.exe";
    PseudoTerminal com1;
    ChildProcess program({QUORVEL_WINE_RUN, "--com1", com1.slave_path(), program_exe}, {});
    ASSERT_TRUE(program.wait_for(FIFTH_FAILURE, WINE_START)) << program.output();
    XClient x;
    ASSERT_TRUE(x.connected());
    ASSERT_NE(x.wait_for_window(std::nullopt, "Connection Failed", seconds(30)), XCB_WINDOW_NONE)
        << program.output();
    // The box's OK button has the focus.
    ASSERT_TRUE(x.type("\n"));
    ASSERT_TRUE(program.wait_for("📡 Running… Ctrl+C to stop", seconds(30))) << program.output();
    const xcb_window_t window = x.wait_for_window(std::nullopt, "Quorvel", seconds(30));
    ASSERT_NE(window, XCB_WINDOW_NONE) << "no window of the program is shown";

    // The port button, in the strip along the window's foot, 6 pixels in from its left end.
    ASSERT_TRUE(x.press(window, 20, x.size_of(window).second - 16));
    ASSERT_NE(x.wait_for_window(std::nullopt, "Select COM Port", seconds(30)), XCB_WINDOW_NONE)
        << "the button opened no prompt: " << program.output();
    const std::size_t chosen = program.output().size();
    ASSERT_TRUE(x.type("0\n"));
    ASSERT_TRUE(program.wait_for("🔁 Opening COM1 (attempt 1)", seconds(30), chosen))
        << program.output();
    WindowPing ping(window, milliseconds(10));
    ASSERT_TRUE(ping.connected());

    const ScreenArea shown = x.area_of(window);
    const QRect middle(shown.left + shown.width / 4, shown.top + shown.height / 4, shown.width / 2,
                       shown.height / 2);
    Cover cover;
    ASSERT_TRUE(cover.cover_and_uncover(middle)) << "the test's window did not show";
    EXPECT_TRUE(within([&] { return cover.red_pixels(middle) == 0; }, milliseconds(500)))
        << "what the other window uncovered stays unpainted (screenshot: "
        << QUORVEL_OPEN_SEQUENCE_SCREENSHOT << ")";
    const QImage uncovered = ScreenGrabber().grab();
    uncovered.save(QStringLiteral(QUORVEL_OPEN_SEQUENCE_SCREENSHOT));
    EXPECT_TRUE(shows_the_radar(uncovered, middle));
    ASSERT_TRUE(program.wait_for(FIFTH_FAILURE, seconds(30), chosen)) << program.output();
    // The fifth failure's pause, until the box comes.
    const bool box = x.wait_for_window(std::nullopt, "Connection Failed", seconds(30)) != 0;
    ping.stop();
    EXPECT_TRUE(box) << program.output();

    std::cout << "longest unanswered ping under Wine: " << ping.longest().count() * 1000
              << " ms over " << ping.answered() << " pings\n";
    RecordProperty("longest_unanswered_ms", static_cast<int>(ping.longest().count() * 1000));
    EXPECT_LE(ping.longest(), MOST_UNANSWERED);
    EXPECT_GT(ping.answered(), 100);

    program.signal(SIGINT);
    EXPECT_TRUE(program.wait_exit(seconds(30)).has_value()) << "still running after Ctrl+C";
}

}  // namespace
}  // namespace quorvel::testing
