#pragma once

#include <functional>
#include <memory>

#include "core/chart/records/ChartWatcherConfiguration.h"
#include "core/chart/records/ChartWatcherDiagnostics.h"
#include "core/chart/records/ChartWatcherEvent.h"
#include "core/chart/records/ChartWatcherStatus.h"
#include "core/media/PixelBuffer.h"
#include "core/sources/NativeCaptureSource.h"

namespace halvex {

// How the engine hosts a chart watcher without knowing how charts are read: the watcher is offered
// every captured frame and answers for its status. The engine creates at most one at a time, for a
// source the chart-window rules accept, and stops it before it lets go of it.
class CaptureFrameObserver {
public:
    virtual ~CaptureFrameObserver() = default;

    // Offers one complete frame with its epoch time, on the engine's sample queue, before the
    // preview and the writer see it. Must return at once: the observer decides whether it looks at
    // the frame and does that work elsewhere, keeping the buffer as long as it needs it.
    virtual void consider(const std::shared_ptr<const PixelBuffer>& frame, double observedAt) = 0;
    // The current status; callable from any thread.
    virtual ChartWatcherStatus status() = 0;
    // The status with the detector's version, requirements and limitations; callable from any thread.
    virtual ChartWatcherDiagnostics diagnostics() = 0;
    // Stops for good and returns the final status. Frames offered afterwards are ignored and no
    // report follows it.
    virtual ChartWatcherStatus stop() = 0;
};

// Makes the observer for `source`. Its reports go to `sink`, from any thread, until it is stopped.
using CaptureFrameObserverFactory = std::function<std::shared_ptr<CaptureFrameObserver>(
    const NativeCaptureSource& source, const ChartWatcherConfiguration& configuration,
    std::function<void(const ChartWatcherEvent&)> sink)>;

// The diagnostics the engine answers while no watcher runs, around the status it reports then.
using InactiveChartWatcherDiagnostics = std::function<ChartWatcherDiagnostics(const ChartWatcherStatus& status)>;

}  // namespace halvex
