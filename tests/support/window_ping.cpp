#include "tests/support/window_ping.h"

#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quorvel::testing {

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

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
    const xcb_atom_t protocols = atom(x, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(x, "_NET_WM_PING");
    // Told apart from the window manager's own pings by a time stamp of the probe's.
    for (std::uint32_t stamp = 1; !stopping_; ++stamp) {
        union {
            xcb_client_message_event_t message;
            char bytes[32];
        } event{};
        event.message.response_type = XCB_CLIENT_MESSAGE;
        event.message.format = 32;
        event.message.window = window;
        event.message.type = protocols;
        event.message.data.data32[0] = ping;
        event.message.data.data32[1] = stamp;
        event.message.data.data32[2] = window;
        const Clock::time_point sent = Clock::now();
        xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, event.bytes);
        xcb_flush(x);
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
