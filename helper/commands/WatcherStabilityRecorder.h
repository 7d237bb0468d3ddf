#pragma once

#include <mutex>
#include <vector>

#include "core/chart/records/ChartPositionEvent.h"

namespace halvex {

// The position events the watcher emits while a stability probe runs. The dispatcher's event sink
// appends from the engine's threads; the probe copies them on the request thread.
class WatcherStabilityRecorder {
public:
    void record(const ChartPositionEvent& event);
    std::vector<ChartPositionEvent> events() const;

private:
    mutable std::mutex lock_;
    std::vector<ChartPositionEvent> events_;
};

}  // namespace halvex
