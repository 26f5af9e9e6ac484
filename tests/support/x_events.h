#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace quorvel::testing {

// The atom named `name`; XCB_ATOM_NONE when there is none, or when `only_if_exists` and no client
// has made it yet.
xcb_atom_t intern_atom(xcb_connection_t* x, const char* name, bool only_if_exists);

// Sends `event` to the client that made `window` (with no event mask, the event goes to it alone)
// and flushes. xcb_send_event always copies 32 bytes, more than some events' structs hold.
template <class Event>
void send_to_window(xcb_connection_t* x, xcb_window_t window, const Event& event) {
    static_assert(sizeof(Event) <= 32);
    union {
        Event event;
        char bytes[32];
    } padded{};
    padded.event = event;
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, padded.bytes);
    xcb_flush(x);
}

// A message of the window manager's protocols (ICCCM's WM_PROTOCOLS) to `window`: the protocol's
// atom first in `data`, its arguments after it.
xcb_client_message_event_t protocol_message(xcb_window_t window, xcb_atom_t wm_protocols,
                                            const std::array<std::uint32_t, 3>& data);

}  // namespace quorvel::testing
