/*
 * Creates a DAMAGE object on the captured drawable and turns its notify events into the damaged_
 * flag that the schedule consults. The flag starts true, so the first slot is treated as changed.
 * The capture loop feeds events to note(), calls subtract() before each read, and calls restore()
 * if the frame is lost.
 */
#include "core/capture/x11/X11DamageTracker.h"

#include "core/support/x11/XcbPointer.h"

namespace halvex::x11 {

std::optional<X11DamageTracker> X11DamageTracker::track(X11Connection& connection, xcb_drawable_t drawable,
                                                        double segmentSeconds) {
    xcb_connection_t* c = connection.get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
    const auto version = extension && extension->present
                             ? xcbOwned(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr))
                             : nullptr;
    if (!version) return std::nullopt;
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    // At the non-empty report level, the server sends one notify when the damage region becomes
    // non-empty, and no more until a subtraction empties it.
    xcb_damage_create(c, damage, drawable, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    return X11DamageTracker(damage, extension->first_event, segmentSeconds);
}

void X11DamageTracker::note(const xcb_generic_event_t& event) {
    // The 0x7F mask drops the bit that marks events sent by SendEvent. A DAMAGE notify's code is
    // the extension's first event plus XCB_DAMAGE_NOTIFY.
    if ((event.response_type & 0x7F) == eventBase_ + XCB_DAMAGE_NOTIFY) damaged_ = true;
}

void X11DamageTracker::subtract(X11Connection& connection) {
    // With no repair region, the whole damage region is emptied, which lets the next change send a
    // notify again.
    xcb_damage_subtract(connection.get(), damage_, XCB_NONE, XCB_NONE);
    damaged_ = false;
}

}  // namespace halvex::x11
