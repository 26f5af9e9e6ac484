#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <string>

namespace quorvel::testing {

// Another client of the X server, as a window manager or `xdotool` is: it finds a program's
// windows, presses on them and destroys them.
class XClient {
public:
    // Connects to $DISPLAY, waiting up to 5 s for the server to take the connection.
    XClient();

    bool connected() const;

    // The shown top-level window of process `pid` titled `title`, or XCB_WINDOW_NONE once `within`
    // has passed without one.
    xcb_window_t wait_for_window(pid_t pid, const std::string& title,
                                 std::chrono::duration<double> within);
    // Whether `window` still exists and is shown.
    bool is_shown(xcb_window_t window);
    // The window's inner size.
    std::pair<int, int> size_of(xcb_window_t window);

    // A press and release of the left button at (x, y) inside `window`.
    void click(xcb_window_t window, int x, int y);
    // What `xdotool windowclose` does.
    void destroy(xcb_window_t window);
    // What a window manager's close button does: asks the window's client to close it.
    void close(xcb_window_t window);

private:
    xcb_window_t shown_window_of(pid_t pid, const std::string& title);
    xcb_atom_t atom(const char* name);
    std::string title_of(xcb_window_t window);

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x_;
};

}  // namespace quorvel::testing
