#include "tests/support/x_events.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quorvel::testing {

xcb_atom_t intern_atom(xcb_connection_t* x, const char* name, bool only_if_exists) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(x,
                              xcb_intern_atom(x, only_if_exists ? 1 : 0,
                                              static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_client_message_event_t protocol_message(xcb_window_t window, xcb_atom_t wm_protocols,
                                            const std::array<std::uint32_t, 3>& data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wm_protocols;
    for (std::size_t i = 0; i < data.size(); ++i) {
        message.data.data32[i] = data[i];
    }
    return message;
}

}  // namespace quorvel::testing
