#pragma once

#include <functional>
#include <memory>

#include "core/chart/records/ChartWatchedWindow.h"
#include "core/chart/records/ChartWatcherConfiguration.h"
#include "core/chart/records/ChartWatcherDiagnostics.h"
#include "core/chart/records/ChartWatcherEvent.h"
#include "core/chart/records/ChartWatcherStatus.h"
#include "core/media/PixelBuffer.h"

namespace halvex {

// A running chart watcher as its host sees it: offered the captured frames, asked for its status,
// stopped once.
class ChartFrameWatcher {
public:
    virtual ~ChartFrameWatcher() = default;

    // Offers one complete frame with its epoch time. Returns at once: the watcher decides whether it
    // looks at the frame and does that work elsewhere, keeping the buffer as long as it needs it.
    virtual void consider(const std::shared_ptr<const PixelBuffer>& frame, double observedAt) = 0;
    // The current status; callable from any thread.
    virtual ChartWatcherStatus status() = 0;
    // The status with the detector's version, requirements and limitations; callable from any thread.
    virtual ChartWatcherDiagnostics diagnostics() = 0;
    // Stops for good and returns the final status. Frames offered afterwards are ignored and no
    // report follows it.
    virtual ChartWatcherStatus stop() = 0;
};

// Makes a watcher for `window`. Its reports go to `sink`, from any thread, until it is stopped.
using ChartFrameWatcherFactory = std::function<std::shared_ptr<ChartFrameWatcher>(
    const ChartWatchedWindow& window, const ChartWatcherConfiguration& configuration,
    std::function<void(const ChartWatcherEvent&)> sink)>;

}  // namespace halvex
