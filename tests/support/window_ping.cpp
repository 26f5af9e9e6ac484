#include "tests/support/window_ping.h"

#include "tests/support/x_events.h"

#include <poll.h>

#include <cstdint>
#include <cstdlib>

namespace quorvel::testing {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

WindowPing::WindowPing(xcb_window_t window, std::chrono::milliseconds every)
    : x_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
    connected_ = xcb_connection_has_error(x_.get()) == 0;
    if (connected_) {
        thread_ = std::thread([this, window, every] { run(window, every); });
    }
}

WindowPing::~WindowPing() {
    stop();
}

void WindowPing::stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::chrono::duration<double> WindowPing::longest() const {
    return std::chrono::duration<double>(longest_seconds_.load());
}

void WindowPing::run(xcb_window_t window, std::chrono::milliseconds every) {
    xcb_connection_t* x = x_.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    // The client answers by sending the ping back to the root window, for whoever listens there:
    // the window manager (which redirects the root's children) and this probe. Qt sends it to
    // those who listen to the root's own changes, Wine to those who listen to its children's.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = intern_atom(x, "WM_PROTOCOLS", false);
    const xcb_atom_t ping = intern_atom(x, "_NET_WM_PING", false);
    // Told apart from the window manager's own pings by a time stamp of the probe's.
    for (std::uint32_t stamp = 1; !stopping_; ++stamp) {
        const Clock::time_point sent = Clock::now();
        send_to_window(x, window, protocol_message(window, protocols, {ping, stamp, window}));
        bool answer = false;
        while (!answer) {
            const double waited = std::chrono::duration<double>(Clock::now() - sent).count();
            if (waited > longest_seconds_) {
                longest_seconds_ = waited;
            }
            if (stopping_ && waited > 10.0) {
                return;
            }
            pollfd readable{xcb_get_file_descriptor(x), POLLIN, 0};
            while (xcb_generic_event_t* got = xcb_poll_for_event(x)) {
                if ((got->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* reply = reinterpret_cast<xcb_client_message_event_t*>(got);
                    answer = answer ||
                             (reply->data.data32[0] == ping && reply->data.data32[1] == stamp &&
                              reply->data.data32[2] == window);
                }
                std::free(got);
            }
            if (!answer && ::poll(&readable, 1, 1) < 0) {
                return;
            }
            if (xcb_connection_has_error(x) != 0) {
                return;
            }
        }
        const double waited = std::chrono::duration<double>(Clock::now() - sent).count();
        if (waited > longest_seconds_) {
            longest_seconds_ = waited;
        }
        ++answered_;
        std::this_thread::sleep_for(every);
    }
}

}  // namespace quorvel::testing
