/*
 * Maps stream time stamps onto wall-clock time anchored at the first usable frame, counts frames,
 * and keeps the newest rateWindow frame times to measure the rate over them.
 */
#include "core/capture/engine/FrameTimeline.h"

#include <cmath>

namespace halvex {

std::optional<double> FrameTimeline::stamp(const MediaTime& presentationTime, double epochNow) {
    if (!presentationTime.isValid() || !presentationTime.isNumeric()) return std::nullopt;
    if (!firstPresentationTime_) {
        firstPresentationTime_ = presentationTime;
        firstEpoch_ = epochNow;
    }
    const double offset = (presentationTime - *firstPresentationTime_).seconds();
    // An offset that comes out infinite or NaN puts the frame at the first frame's wall time.
    const double frameTime = firstEpoch_ + (std::isfinite(offset) ? offset : 0.0);
    ++framesCaptured_;
    lastFrameAt_ = frameTime;
    recentFrameTimes_.push_back(frameTime);
    while (recentFrameTimes_.size() > rateWindow) recentFrameTimes_.pop_front();
    return frameTime;
}

double FrameTimeline::measuredFrameRate() const {
    const std::size_t count = recentFrameTimes_.size();
    if (count <= 1) return 0;
    const double oldest = recentFrameTimes_.front();
    const double newest = recentFrameTimes_.back();
    // Written as "not less than" so that equal, reversed or NaN end times all give 0 instead of a
    // bad division.
    if (!(oldest < newest)) return 0;
    // There are count − 1 intervals between the frames: 90 frames 0.04 s apart span 3.56 s, and 89
    // / 3.56 = 25 fps.
    return static_cast<double>(count - 1) / (newest - oldest);
}

}  // namespace halvex
