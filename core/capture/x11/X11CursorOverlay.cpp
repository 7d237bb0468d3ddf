/*
 * Draws the XFixes cursor image into captured frames, with the work split so the server's reply
 * can arrive while the frame's pixels are being read. request() sends the image query and keeps
 * its cookie. drawOnto() collects the reply, places the image by pointer position, hotspot and
 * capture origin, and passes it to blendPremultipliedARGB, which clips it to the view. pending_
 * records whether a cookie is still unanswered; discardPending() drops such a reply on a new
 * request and on destruction.
 */
#include "core/capture/x11/X11CursorOverlay.h"

#include <algorithm>

#include "core/support/x11/XcbPointer.h"

namespace halvex::x11 {

void blendPremultipliedARGB(const std::uint32_t* image, int width, int height, int left, int top,
                            const MutableImageView& view) {
    if (!image || !view) return;
    // Clip the image's column and row range to the view. For a 2-wide image at left = -1 on a
    // 4-wide view, firstX = 1 and lastX = min(2, 5) = 2, so only image column 1 is drawn, at view
    // x 0. At left = 3, lastX = min(2, 1) = 1, so only column 0 is drawn.
    const int firstX = std::max(0, -left);
    const int firstY = std::max(0, -top);
    const int lastX = std::min<int>(width, static_cast<int>(view.width) - left);
    const int lastY = std::min<int>(height, static_cast<int>(view.height) - top);
    for (int y = firstY; y < lastY; ++y) {
        const std::uint32_t* in = image + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint8_t* out = view.row(top + y);
        for (int x = firstX; x < lastX; ++x) {
            const std::uint32_t pixel = in[x];
            const std::uint32_t alpha = pixel >> 24;
            // A fully transparent pixel would leave the destination unchanged, so it is skipped.
            if (alpha == 0) continue;
            std::uint8_t* target = out + static_cast<std::size_t>(left + x) * 4;
            const std::uint32_t keep = 255 - alpha;
            // Premultiplied: result = source + destination * (1 - alpha), rounded.
            const auto blend = [keep](std::uint32_t source, std::uint8_t destination) {
                // With alpha 0x80, keep is 127, and a destination of 100 gives (12700 + 127) / 255
                // = 50. A premultiplied red source of 0x80 then yields 178. The min keeps the sum
                // within one byte.
                return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, source + (destination * keep + 127) / 255));
            };
            target[0] = blend(pixel & 0xFF, target[0]);
            target[1] = blend((pixel >> 8) & 0xFF, target[1]);
            // Only B, G and R are written; the fourth byte of the frame pixel keeps its value.
            target[2] = blend((pixel >> 16) & 0xFF, target[2]);
        }
    }
}

std::unique_ptr<X11CursorOverlay> X11CursorOverlay::create(X11Connection& connection) {
    xcb_connection_t* c = connection.get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present) return nullptr;
    // XFixes requests are refused until the client has announced its version.
    const auto version = xcbOwned(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    if (!version || version->major_version < 1) return nullptr;
    return std::unique_ptr<X11CursorOverlay>(new X11CursorOverlay(c));
}

X11CursorOverlay::~X11CursorOverlay() { discardPending(); }

void X11CursorOverlay::discardPending() {
    // This tells XCB to throw the reply away when it arrives, so an unread reply does not stay
    // queued.
    if (pending_) xcb_discard_reply(connection_, cookie_.sequence);
    pending_ = false;
}

void X11CursorOverlay::request() {
    discardPending();
    cookie_ = xcb_xfixes_get_cursor_image(connection_);
    pending_ = true;
}

void X11CursorOverlay::drawOnto(const MutableImageView& view, int originX, int originY) {
    if (!pending_) return;
    // The flag is cleared before waiting, so a reply is collected at most once, and a failed reply
    // leaves nothing for discardPending() to drop.
    pending_ = false;
    const auto reply = xcbOwned(xcb_xfixes_get_cursor_image_reply(connection_, cookie_, nullptr));
    if (!reply) return;
    const int width = reply->width;
    const int height = reply->height;
    // Pixels are blended only when the reply carries at least width * height pixel values.
    if (xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()) >= width * height) {
        // The pointer position minus the hotspot gives the image's top left in root coordinates;
        // subtracting the origin then gives view coordinates. For a pointer at (500, 300), a
        // hotspot of (4, 4) and an origin of (400, 200), the image's top left lands at (92, 96).
        blendPremultipliedARGB(xcb_xfixes_get_cursor_image_cursor_image(reply.get()), width, height,
                               reply->x - reply->xhot - originX, reply->y - reply->yhot - originY, view);
    }
}

}  // namespace halvex::x11
