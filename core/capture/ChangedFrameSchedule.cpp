/*
 * Answers, at each pacer tick, whether to take a frame, working from the first and last taken
 * times.
 */
#include "core/capture/ChangedFrameSchedule.h"

#include <cmath>

namespace halvex {

long long ChangedFrameSchedule::segmentIndex(double time) const {
    // With no positive segment length or no frame taken yet, every time falls in segment 0.
    if (!(segmentSeconds_ > 0) || !first_) return 0;
    return static_cast<long long>(std::floor((time - *first_) / segmentSeconds_));
}

bool ChangedFrameSchedule::shouldTake(double now, bool changed) const {
    if (!last_ || changed) return true;
    if (now - *last_ >= floorSeconds_) return true;
    return segmentIndex(now) > segmentIndex(*last_);
}

void ChangedFrameSchedule::taken(double now) {
    if (!first_) first_ = now;
    last_ = now;
}

}  // namespace halvex
