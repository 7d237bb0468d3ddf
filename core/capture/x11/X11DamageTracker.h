#pragma once

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "core/capture/ChangedFrameSchedule.h"
#include "core/support/x11/X11Connection.h"

namespace halvex::x11 {

// Frames only on change: the server tracks what changed in the captured drawable and says so once
// after each subtraction; the schedule decides from that (and the clock) when a frame is taken.
// Used by the capture thread alone.
class X11DamageTracker {
public:
    // Starts tracking `drawable`; nothing without the DAMAGE extension (every frame is recorded
    // then).
    static std::optional<X11DamageTracker> track(X11Connection& connection, xcb_drawable_t drawable,
                                                 double segmentSeconds);

    // Notes a DAMAGE event among the connection's events; other events are ignored.
    void note(const xcb_generic_event_t& event);
    // Whether the slot at `tickAt` (epoch seconds) takes a frame.
    bool shouldTake(double tickAt) { return schedule_.shouldTake(tickAt, damaged_); }
    // Clears the damage before a read, so a change while reading shows at the next tick.
    void subtract(X11Connection& connection);
    // The frame read after subtract() did not get out: the change still has to be recorded.
    void restore() { damaged_ = true; }
    // The frame of the slot at `tickAt` went out.
    void taken(double tickAt) { schedule_.taken(tickAt); }

private:
    X11DamageTracker(xcb_damage_damage_t damage, std::uint8_t eventBase, double segmentSeconds)
        : damage_(damage), eventBase_(eventBase), schedule_(segmentSeconds) {}

    xcb_damage_damage_t damage_;
    std::uint8_t eventBase_;
    ChangedFrameSchedule schedule_;
    bool damaged_ = true;
};

}  // namespace halvex::x11
