#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/capture/MediaTime.h"

namespace halvex {

// Puts captured frames on the wall clock and counts them: a frame's time is the wall clock read at
// the first frame plus the frame's distance from the first on the stream's own clock, so frame
// times are as even as the stream's time stamps. A plain value, used on the engine's queue.
class FrameTimeline {
public:
    // Frames the measured rate is taken over.
    static constexpr std::size_t rateWindow = 90;

    // The epoch time of a frame stamped `presentationTime`, counting it; nothing (and no count)
    // for a time stamp that is invalid or not a number. `epochNow` is read only at the first frame.
    std::optional<double> stamp(const MediaTime& presentationTime, double epochNow);

    std::int64_t framesCaptured() const { return framesCaptured_; }
    std::optional<double> lastFrameAt() const { return lastFrameAt_; }
    // Frames per second over the newest `rateWindow` frames; 0 below two frames.
    double measuredFrameRate() const;

private:
    std::optional<MediaTime> firstPresentationTime_;
    double firstEpoch_ = 0;
    std::int64_t framesCaptured_ = 0;
    std::optional<double> lastFrameAt_;
    std::deque<double> recentFrameTimes_;
};

}  // namespace halvex
