#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::testing {

// A window's inner area on the screen, in pixels.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Another client of the X server, as a window manager, `xdotool` or a user's pointer and keyboard
// is: it finds a program's windows, presses on them, types into them and destroys them.
class XClient {
public:
    // Connects to $DISPLAY, waiting up to 5 s for the server to take the connection.
    XClient();

    bool connected() const;

    // The shown top-level window of process `pid` (of any process when none) titled `title`, or
    // XCB_WINDOW_NONE once `within` has passed without one. Wine's windows carry the pid of the
    // Wine process that runs the program, not of the process that started it.
    xcb_window_t wait_for_window(std::optional<pid_t> pid, const std::string& title,
                                 std::chrono::duration<double> within);
    // Whether `window` still exists and is shown.
    bool is_shown(xcb_window_t window);
    // The window's inner size.
    std::pair<int, int> size_of(xcb_window_t window);
    // Where the window's inner area lies on the screen; empty when the window has gone.
    ScreenArea area_of(xcb_window_t window);

    // A press and release of the left button at (x, y) inside `window`, sent to the window's
    // client alone.
    void click(xcb_window_t window, int x, int y);
    // The same as a user's pointer does it: moved to (x, y) inside `window`, and pressed and
    // released there as real input (the XTEST extension), so that whichever window is on top
    // there takes it. False when the server refused.
    bool press(xcb_window_t window, int x, int y);
    // `text` typed as a user's keyboard types it, as real input that goes where the keyboard focus
    // is: keys whose unshifted symbol is the character (digits, lower-case letters), and '\n' for
    // Return. False when a character has no such key or the server refused.
    bool type(std::string_view text);
    // What `xdotool windowclose` does.
    void destroy(xcb_window_t window);
    // What a window manager's close button does: asks the window's client to close it.
    void close(xcb_window_t window);

private:
    xcb_window_t shown_window_of(std::optional<pid_t> pid, const std::string& title);
    bool fake_input(std::uint8_t type, std::uint8_t detail, int root_x = 0, int root_y = 0);
    std::optional<std::uint8_t> keycode_of(std::uint32_t keysym);
    xcb_atom_t atom(const char* name);
    std::string title_of(xcb_window_t window);

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x_;
};

}  // namespace quorvel::testing
