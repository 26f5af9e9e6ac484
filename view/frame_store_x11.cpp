#include "view/frame_store.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>
#include <bit>
#include <cstdlib>
#include <optional>

#include "view/direct_pixels.h"

namespace quorvel {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

constexpr int BYTES_PER_PIXEL = 4;

xcb_connection_t* x_connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

bool shares_memory(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* shm =
        c != nullptr ? xcb_get_extension_data(c, &xcb_shm_id) : nullptr;
    return shm != nullptr && shm->present != 0;
}

const xcb_visualtype_t* visual_type(const xcb_setup_t* setup, xcb_visualid_t visual) {
    for (auto root = xcb_setup_roots_iterator(setup); root.rem != 0; xcb_screen_next(&root)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(root.data); depth.rem != 0;
             xcb_depth_next(&depth)) {
            for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem != 0;
                 xcb_visualtype_next(&type)) {
                if (type.data->visual_id == visual) {
                    return type.data;
                }
            }
        }
    }
    return nullptr;
}

int bits_per_pixel(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0;
         xcb_format_next(&format)) {
        if (format.data->depth == depth) {
            return format.data->bits_per_pixel;
        }
    }
    return 0;
}

// The slots hold the picture's own pixels, so the window must take them as they are: 32 bits a
// pixel, in the host's byte order, red, green and blue where Qt's RGB32 images keep them.
std::optional<std::uint8_t> depth_taking_rgb32(xcb_connection_t* c, xcb_window_t window) {
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!geometry || !attributes) {
        return std::nullopt;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_visualtype_t* type = visual_type(setup, attributes->visual);
    const bool host_order = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) ==
                            (std::endian::native == std::endian::little);
    if (type == nullptr || type->_class != XCB_VISUAL_CLASS_TRUE_COLOR || !host_order ||
        type->red_mask != 0xff0000 || type->green_mask != 0xff00 || type->blue_mask != 0xff ||
        bits_per_pixel(setup, geometry->depth) != 8 * BYTES_PER_PIXEL) {
        return std::nullopt;
    }
    return geometry->depth;
}

}  // namespace

// The shared image and what the X server knows of it.
struct FrameStore::Shared {
    explicit Shared(xcb_connection_t* c) : connection(c), refused(!shares_memory(c)) {}

    xcb_connection_t* connection;
    xcb_window_t window = XCB_NONE;
    xcb_gcontext_t gc = XCB_NONE;
    std::uint8_t depth = 0;
    xcb_shm_seg_t segment = XCB_NONE;
    unsigned char* pixels = nullptr;
    // One slot, in device pixels.
    QSize size;
    int slot = 0;
    // Asked after a round's last frame, collected before the next round's first frame paints.
    std::optional<xcb_get_input_focus_cookie_t> read_yet;
    // The X server cannot share memory, or not the window's pixels: the canvas repaints instead.
    bool refused;

    ~Shared() {
        drop_memory();
        drop_window();
    }

    bool use_window(xcb_window_t id) {
        if (id == window) {
            return true;
        }
        drop_window();
        const std::optional<std::uint8_t> taken = depth_taking_rgb32(connection, id);
        if (!taken) {
            return false;
        }
        depth = *taken;
        window = id;
        gc = xcb_generate_id(connection);
        const std::uint32_t no_exposures = 0;
        xcb_create_gc(connection, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
        return true;
    }

    bool use_memory(QSize wanted) {
        if (wanted == size) {
            return true;
        }
        drop_memory();
        const std::size_t bytes =
            static_cast<std::size_t>(SLOTS) * wanted.width() * wanted.height() * BYTES_PER_PIXEL;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id == -1) {
            return false;
        }
        void* at = shmat(id, nullptr, 0);
        const xcb_shm_seg_t seg = xcb_generate_id(connection);
        const bool attached =
            at != reinterpret_cast<void*>(-1) &&
            ReplyPtr<xcb_generic_error_t>(xcb_request_check(
                connection, xcb_shm_attach_checked(connection, seg, id, /*read_only=*/1))) ==
                nullptr;
        // Marked for removal now, the segment goes when both the server and the program let go
        // of it, however the program ends.
        shmctl(id, IPC_RMID, nullptr);
        if (!attached) {
            if (at != reinterpret_cast<void*>(-1)) {
                shmdt(at);
            }
            return false;
        }
        segment = seg;
        pixels = static_cast<unsigned char*>(at);
        size = wanted;
        slot = 0;
        return true;
    }

    void drop_window() {
        if (gc != XCB_NONE && qGuiApp != nullptr) {
            xcb_free_gc(connection, gc);
        }
        gc = XCB_NONE;
        window = XCB_NONE;
    }

    void drop_memory() {
        if (pixels == nullptr) {
            return;
        }
        if (qGuiApp != nullptr) {
            if (read_yet) {
                xcb_discard_reply(connection, read_yet->sequence);
            }
            xcb_shm_detach(connection, segment);
            // The server may still be reading the last frames from the segment.
            wait_for(xcb_get_input_focus(connection));
        }
        read_yet.reset();
        shmdt(pixels);
        pixels = nullptr;
        segment = XCB_NONE;
        size = QSize();
    }

    void wait_until_read() {
        if (read_yet) {
            wait_for(*read_yet);
            read_yet.reset();
        }
    }

    // The server answers requests in order: once it has answered, it has carried out every
    // request sent before.
    void wait_for(xcb_get_input_focus_cookie_t asked) {
        ReplyPtr<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(connection, asked, nullptr));
    }

    // Copies `part` (device pixels) of `picture` into the current slot and sends it to `at` in the
    // window.
    void put(const QImage& picture, const QRect& part, QPoint at) {
        const int left = slot * size.width() + part.x();
        const PixelRows slots(pixels, qsizetype{SLOTS} * size.width() * BYTES_PER_PIXEL);
        copy_block(slots, QPoint(left, part.y()), picture, part);
        xcb_shm_put_image(connection, window, gc, SLOTS * size.width(), size.height(), left,
                          part.y(), part.width(), part.height(), at.x() + part.x(),
                          at.y() + part.y(), depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          /*send_event=*/0, segment, 0);
    }
};

bool FrameStore::wanted() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

FrameStore::FrameStore(QWidget& canvas) : canvas_(canvas) {}

FrameStore::~FrameStore() = default;

bool FrameStore::show(const QImage& picture, const DeviceParts& changed) {
    QWindow* window = canvas_.window()->windowHandle();
    if (window == nullptr || window->handle() == nullptr ||
        picture.format() != QImage::Format_RGB32) {
        return false;
    }
    if (!shared_) {
        shared_ = std::make_unique<Shared>(x_connection());
    }
    Shared& s = *shared_;
    if (s.refused) {
        return false;
    }
    if (!s.use_window(static_cast<xcb_window_t>(window->winId())) ||
        !s.use_memory(picture.size())) {
        s.refused = true;
        return false;
    }
    s.slot = (s.slot + 1) % SLOTS;
    if (s.slot == 0) {
        s.wait_until_read();
    }
    const QPoint at = canvas_.mapTo(canvas_.window(), QPoint(0, 0)) * picture.devicePixelRatio();
    for (const QRect& part : changed) {
        s.put(picture, part, at);
    }
    if (s.slot == SLOTS - 1) {
        s.read_yet = xcb_get_input_focus(s.connection);
    }
    xcb_flush(s.connection);
    return true;
}

}  // namespace quorvel
