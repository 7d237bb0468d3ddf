#pragma once

#include <optional>

namespace halvex {

// When a capture that records only changed frames takes one, at a tick of its frame pacer: when
// the captured area changed since the last frame; when the last frame is a floor interval old, so
// health checks and the chart watcher keep seeing frames; and at the first tick past each segment
// boundary (multiples of the segment length from the first frame), so segments keep their length.
// The first tick always takes one. Times are seconds on any monotonic clock.
class ChangedFrameSchedule {
public:
    static constexpr double defaultFloorSeconds = 1.0;

    explicit ChangedFrameSchedule(double segmentSeconds, double floorSeconds = defaultFloorSeconds)
        : segmentSeconds_(segmentSeconds), floorSeconds_(floorSeconds) {}

    // Whether the tick at `now` takes a frame; `changed` says whether the area changed since the
    // last frame taken.
    bool shouldTake(double now, bool changed) const;
    // Notes a frame taken at `now`.
    void taken(double now);

private:
    long long segmentIndex(double time) const;

    double segmentSeconds_;
    double floorSeconds_;
    std::optional<double> first_;
    std::optional<double> last_;
};

}  // namespace halvex
