#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <QSize>
#include <chrono>
#include <string>

#include "tests/support/x_client.h"
#include "view/connection_status.h"

namespace quorvel::testing {

// A program's radar window on the desktop, as another client sees it.
class ProgramWindow {
public:
    // The shown window titled "Quorvel" of process `pid`; check found().
    ProgramWindow(XClient& x, pid_t pid);

    bool found() const { return window_ != XCB_WINDOW_NONE; }
    xcb_window_t id() const { return window_; }
    // Its id as xdotool and wmctrl take it.
    std::string tool_id() const;
    ScreenArea area() const;
    bool shown() const;

    // The window once Qt has repainted it from scratch: widened by a pixel and given its width
    // back, both of which rebuild the canvas's picture and repaint every widget.
    QImage fully_repainted();
    // The window as it is, once it has stopped changing.
    QImage as_it_is() const;

    // Where the port button's centre lies in the window.
    QPoint button_centre() const;
    // What is wrong with the strip's status on the screen, against the text the view draws for
    // `status` at this window's size; empty when it is right.
    std::string status_fault(const ConnectionStatus& status) const;

private:
    XClient& x_;
    xcb_window_t window_;
};

}  // namespace quorvel::testing
