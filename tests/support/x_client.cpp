#include "tests/support/x_client.h"

#include "tests/support/x_events.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <thread>

namespace quorvel::testing {

namespace {

template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

}  // namespace

XClient::XClient() : x_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
    // An X server resets when its last client leaves, as the previous test's program may just
    // have done, and refuses connections meanwhile.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !connected() && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        x_.reset(xcb_connect(nullptr, nullptr));
    }
}

bool XClient::connected() const {
    return xcb_connection_has_error(x_.get()) == 0;
}

xcb_atom_t XClient::atom(const char* name) {
    return intern_atom(x_.get(), name, true);
}

std::string XClient::title_of(xcb_window_t window) {
    const auto reply = own(xcb_get_property_reply(
        x_.get(),
        xcb_get_property(x_.get(), 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256),
        nullptr));
    if (!reply) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool XClient::is_shown(xcb_window_t window) {
    const auto attributes = own(xcb_get_window_attributes_reply(
        x_.get(), xcb_get_window_attributes(x_.get(), window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t XClient::shown_window_of(std::optional<pid_t> pid, const std::string& title) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_.get())).data;
    const xcb_atom_t pid_atom = atom("_NET_WM_PID");
    const auto tree =
        own(xcb_query_tree_reply(x_.get(), xcb_query_tree(x_.get(), screen->root), nullptr));
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (!is_shown(children[i]) || title_of(children[i]) != title) {
            continue;
        }
        if (!pid) {
            return children[i];
        }
        const auto owner = own(xcb_get_property_reply(
            x_.get(), xcb_get_property(x_.get(), 0, children[i], pid_atom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (owner && xcb_get_property_value_length(owner.get()) == 4 &&
            *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.get())) ==
                static_cast<std::uint32_t>(*pid)) {
            return children[i];
        }
    }
    return XCB_WINDOW_NONE;
}

xcb_window_t XClient::wait_for_window(std::optional<pid_t> pid, const std::string& title,
                                      std::chrono::duration<double> within) {
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        const xcb_window_t window = shown_window_of(pid, title);
        if (window != XCB_WINDOW_NONE || std::chrono::steady_clock::now() >= end) {
            return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::pair<int, int> XClient::size_of(xcb_window_t window) {
    const auto geometry =
        own(xcb_get_geometry_reply(x_.get(), xcb_get_geometry(x_.get(), window), nullptr));
    return geometry ? std::pair<int, int>(geometry->width, geometry->height)
                    : std::pair<int, int>(0, 0);
}

ScreenArea XClient::area_of(xcb_window_t window) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_.get())).data;
    const auto corner = own(xcb_translate_coordinates_reply(
        x_.get(), xcb_translate_coordinates(x_.get(), window, screen->root, 0, 0), nullptr));
    const auto [width, height] = size_of(window);
    return corner ? ScreenArea{corner->dst_x, corner->dst_y, width, height} : ScreenArea{};
}

void XClient::click(xcb_window_t window, int x, int y) {
    for (std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
        xcb_button_press_event_t button{};
        button.response_type = type;
        button.detail = 1;
        button.event = window;
        button.event_x = static_cast<std::int16_t>(x);
        button.event_y = static_cast<std::int16_t>(y);
        button.same_screen = 1;
        button.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        send_to_window(x_.get(), window, button);
    }
}

bool XClient::fake_input(std::uint8_t type, std::uint8_t detail, int root_x, int root_y) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_.get())).data;
    // Asking for an extension that the server lacks would close the connection.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(x_.get(), &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) {
        return false;
    }
    const auto refused = own(xcb_request_check(
        x_.get(), xcb_test_fake_input_checked(x_.get(), type, detail, XCB_CURRENT_TIME,
                                              screen->root, static_cast<std::int16_t>(root_x),
                                              static_cast<std::int16_t>(root_y), 0)));
    return !refused && connected();
}

bool XClient::press(xcb_window_t window, int x, int y) {
    const ScreenArea area = area_of(window);
    return area.width > 0 && fake_input(XCB_MOTION_NOTIFY, 0, area.left + x, area.top + y) &&
           fake_input(XCB_BUTTON_PRESS, 1) && fake_input(XCB_BUTTON_RELEASE, 1);
}

std::optional<std::uint8_t> XClient::keycode_of(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(x_.get());
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const auto mapping = own(xcb_get_keyboard_mapping_reply(
        x_.get(), xcb_get_keyboard_mapping(x_.get(), setup->min_keycode, count), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0) {
        return std::nullopt;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int key = 0; key < count; ++key) {
        if (keysyms[key * mapping->keysyms_per_keycode] == keysym) {
            return static_cast<std::uint8_t>(setup->min_keycode + key);
        }
    }
    return std::nullopt;
}

bool XClient::type(std::string_view text) {
    // Latin-1 characters are their own keysyms; Return's is XK_Return.
    constexpr std::uint32_t RETURN = 0xff0d;
    for (const char c : text) {
        const std::optional<std::uint8_t> key =
            keycode_of(c == '\n' ? RETURN : static_cast<unsigned char>(c));
        if (!key || !fake_input(XCB_KEY_PRESS, *key) || !fake_input(XCB_KEY_RELEASE, *key)) {
            return false;
        }
    }
    return true;
}

void XClient::destroy(xcb_window_t window) {
    xcb_destroy_window(x_.get(), window);
    xcb_flush(x_.get());
}

void XClient::close(xcb_window_t window) {
    send_to_window(x_.get(), window,
                   protocol_message(window, atom("WM_PROTOCOLS"),
                                    {atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0}));
}

}  // namespace quorvel::testing
