#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/capture/x11/FramePacer.h"
#include "core/support/x11/X11Connection.h"

namespace halvex::x11 {

// Whether the captured window is still there to be read. Follows the window's structure events
// (destroyed, unmapped, mapped) and, while it is not viewable, asks the server whether it came back,
// was closed, or has been withdrawn (unmapped with no window manager state) for longer than the
// grace. A window mapped below an unmapped frame (another workspace, a minimised frame) is still
// managed and never given up. Used by the capture thread alone.
class X11WindowPresence {
public:
    using Clock = FramePacer::Clock;

    enum class Verdict {
        readable,          // viewable, or hidden for now: capturing may go on
        closed,            // the window no longer exists
        withdrawn,         // withdrawn for longer than the grace
        connectionBroken,  // the X connection broke while asking
    };

    X11WindowPresence(xcb_window_t window, std::chrono::milliseconds grace) : window_(window), grace_(grace) {}

    // The window was not viewable when the stream opened.
    void startHidden() { unmappedSince_ = Clock::now(); }
    // Reads the connection's pending events; every event that is not about the window's structure
    // goes to `other`. Whether the window was destroyed.
    bool destroyedAfterEvents(X11Connection& connection, const std::function<void(const xcb_generic_event_t&)>& other);
    // Asks the server about a window that is not (known to be) viewable.
    Verdict check(X11Connection& connection);
    // Whether the window is hidden now, so there is nothing to read.
    bool hidden() const { return unmappedSince_.has_value(); }

private:
    const xcb_window_t window_;
    const std::chrono::milliseconds grace_;
    std::optional<Clock::time_point> unmappedSince_;
};

}  // namespace halvex::x11
