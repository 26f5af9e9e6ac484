#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace quorvel::testing {

// A window manager's way of asking whether a window's client still handles its events
// (_NET_WM_PING), put again and again from a thread of its own: how long the client leaves its
// window system's messages unanswered. Window managers offer to kill a client that does not
// answer within a few seconds.
class WindowPing {
public:
    // Starts pinging `window` every `every`, on a connection of its own to $DISPLAY.
    WindowPing(xcb_window_t window, std::chrono::milliseconds every);
    ~WindowPing();
    WindowPing(const WindowPing&) = delete;
    WindowPing& operator=(const WindowPing&) = delete;

    // Stops pinging, waiting for the answer to the ping under way.
    void stop();

    // The longest time between a ping and its answer, the ping still unanswered at stop()
    // included; and how many pings were answered.
    std::chrono::duration<double> longest() const;
    int answered() const { return answered_; }
    // False when the probe could not connect.
    bool connected() const { return connected_; }

private:
    void run(xcb_window_t window, std::chrono::milliseconds every);

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> answered_{0};
    std::atomic<double> longest_seconds_{0};
    std::thread thread_;
};

}  // namespace quorvel::testing
