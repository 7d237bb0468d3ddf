/*
 * Issues all three queries for every window before reading any reply, so the requests travel
 * together. Each viewable window's outer rectangle, border included, is moved from root to view
 * coordinates and zeroed where it overlaps the view.
 */
#include "core/capture/x11/X11WindowBlackout.h"

#include <xcb/xcb.h>

#include <algorithm>

#include "core/media/PixelRect.h"
#include "core/support/x11/XcbPointer.h"

namespace halvex::x11 {
namespace {

void fillBlack(const MutableImageView& view, const PixelRect& area) {
    const PixelRect visible = area.intersection(view.bounds());
    if (!visible.hasArea()) return;
    for (std::int64_t y = visible.minY; y < visible.maxY; ++y) {
        // Every byte of the row range [minX, maxX) is set to zero, including each pixel's fourth
        // byte.
        std::fill(view.pixel(visible.minX, y), view.pixel(visible.maxX, y), 0);
    }
}

}  // namespace

void blackOutWindows(X11Connection& connection, const std::vector<std::uint32_t>& windows,
                     const MutableImageView& view, int left, int top) {
    if (windows.empty()) return;
    xcb_connection_t* c = connection.get();
    struct Pending {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
    };
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (const std::uint32_t window : windows) {
        pending.push_back({xcb_get_window_attributes(c, window), xcb_get_geometry(c, window),
                           xcb_translate_coordinates(c, window, connection.root(), 0, 0)});
    }
    for (const auto& request : pending) {
        const auto attributes = xcbOwned(xcb_get_window_attributes_reply(c, request.attributes, nullptr));
        const auto geometry = xcbOwned(xcb_get_geometry_reply(c, request.geometry, nullptr));
        const auto position = xcbOwned(xcb_translate_coordinates_reply(c, request.position, nullptr));
        // Every cookie's replies are still collected, so none stay queued. A window whose query
        // failed, such as one already destroyed, or one that is not viewable, is skipped.
        if (!attributes || !geometry || !position || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        const int border = geometry->border_width;
        // For a window whose inside starts at root (110, 60), with a 2-pixel border and a size of
        // 100 x 50, captured from (100, 50), the rectangle starts at (8, 8) and measures 104 x 54.
        fillBlack(view, PixelRect::fromOrigin(position->dst_x - border - left, position->dst_y - border - top,
                                              geometry->width + 2 * border, geometry->height + 2 * border));
    }
}

}  // namespace halvex::x11
