/*
 * Appends and copies position events under one mutex, so the sink's threads and the probe's
 * request thread can use the recorder concurrently.
 */
#include "helper/commands/WatcherStabilityRecorder.h"

namespace halvex {

void WatcherStabilityRecorder::record(const ChartPositionEvent& event) {
    std::lock_guard guard(lock_);
    events_.push_back(event);
}

std::vector<ChartPositionEvent> WatcherStabilityRecorder::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

}  // namespace halvex
