/*
 * Decides whether a captured window is still there to read. destroyedAfterEvents drains the queued
 * events, reports whether the window was destroyed, tracks unmapping in unmappedSince_, and hands
 * every other event to the caller. check queries the window's attributes. A BadWindow error means
 * closed, and viewable means readable. A window unmapped longer than grace_ counts as withdrawn
 * unless WM_STATE still shows it managed.
 */
#include "core/capture/x11/X11WindowPresence.h"

#include <vector>

#include "core/support/x11/XcbPointer.h"

namespace halvex::x11 {
namespace {

constexpr int badWindow = 3;
// ICCCM WM_STATE values: a window manager removes the property or writes "withdrawn" once a
// client has withdrawn its window; "normal" and "iconic" windows are still managed.
constexpr std::uint32_t withdrawnState = 0;

}  // namespace

bool X11WindowPresence::destroyedAfterEvents(X11Connection& connection,
                                             const std::function<void(const xcb_generic_event_t&)>& other) {
    bool destroyed = false;
    // The loop ends as soon as no event is queued; polling does not block.
    while (const auto event = xcbOwned(xcb_poll_for_event(connection.get()))) {
        switch (event->response_type & 0x7F) {
        case XCB_DESTROY_NOTIFY:
            destroyed |= reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == window_;
            break;
        case XCB_UNMAP_NOTIFY:
            // Only the first unmap starts the timer, so repeated unmaps do not extend the grace
            // period.
            if (reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window == window_ && !unmappedSince_) {
                unmappedSince_ = Clock::now();
            }
            break;
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window == window_) unmappedSince_.reset();
            break;
        default: other(*event); break;
        }
    }
    return destroyed;
}

X11WindowPresence::Verdict X11WindowPresence::check(X11Connection& connection) {
    xcb_connection_t* c = connection.get();
    const auto [attributes, error] = awaitAnswer(c, xcb_get_window_attributes(c, window_), xcb_get_window_attributes_reply);
    if (!attributes) {
        if (!connection.healthy()) return Verdict::connectionBroken;
        if (error && error->error_code == badWindow) return Verdict::closed;
        // Errors other than BadWindow count as readable, which leaves the decision to a later
        // check.
        return Verdict::readable;
    }
    if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        unmappedSince_.reset();
        return Verdict::readable;
    }
    if (!unmappedSince_) unmappedSince_ = Clock::now();
    // A mapped window with an unmapped ancestor starts the timer but is still reported readable.
    if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) return Verdict::readable;
    if (Clock::now() - *unmappedSince_ <= grace_) return Verdict::readable;
    const auto state = connection.property(window_, connection.atom("WM_STATE"), 8);
    const auto items = state ? state->items() : std::vector<std::uint32_t>{};
    // The window counts as withdrawn only when the property is missing or empty, or its first
    // value is the withdrawn state.
    if (!items.empty() && items.front() != withdrawnState) return Verdict::readable;
    return Verdict::withdrawn;
}

}  // namespace halvex::x11
