#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/chart/records/ChartWatcherDiagnostics.h"
#include "core/chart/runtime/ChartFrameScanner.h"
#include "core/chart/runtime/ChartFrameWatcher.h"
#include "core/chart/watcher/ChartPlatformArbiter.h"
#include "core/support/TaskQueue.h"

namespace halvex {

// Watches one captured chart window for an open position. Frames are admitted at the scan
// interval, one at a time: a frame offered while a scan runs, or before the interval has passed,
// is simply not looked at, so a slow reader lowers the scan rate and never builds a backlog or
// holds up capture. Each admitted frame is reduced on the offering thread, read on the vision
// queue, and its reading goes through the platform arbiter; confirmed transitions, changed
// readings (and every tenth unchanged one) and failures are reported to the sink. Serves both
// chart platforms.
class ChartWatcher : public ChartFrameWatcher, public std::enable_shared_from_this<ChartWatcher> {
public:
    using EventSink = std::function<void(const ChartWatcherEvent&)>;

    // The reader a scan runs through, and the serial queue scans run on (whose clock times them).
    struct Dependencies {
        std::shared_ptr<ChartFrameScanner> scanner;
        std::shared_ptr<TaskQueue> visionQueue;
    };

    // The working frame's reduction targets: long side, longest allowed, short side.
    static constexpr std::int64_t workingMinDimension = 1920;
    static constexpr std::int64_t workingMaxDimension = 2560;
    static constexpr std::int64_t workingShortDimension = 1000;
    // An unchanged reading is still reported on every this many completed scans.
    static constexpr std::int64_t statusRefreshScans = 10;
    static constexpr const char* stoppedMessage = "Chart watcher stopped.";
    static constexpr const char* failureMessagePrefix = "Chart analysis failed: ";
    // How long stop() waits for a scan that is still running.
    static constexpr std::chrono::seconds scanEndWait{10};

    // Starts nothing: the first frame offered starts the first scan. The sink is called from the
    // vision queue with the watcher's lock held, so it must not call back into the watcher.
    static std::shared_ptr<ChartWatcher> create(ChartWatchedWindow window, ChartWatcherConfiguration configuration,
                                                EventSink sink, Dependencies dependencies);

    void consider(const std::shared_ptr<const PixelBuffer>& frame, double observedAt) override;
    ChartWatcherStatus status() override;
    ChartWatcherDiagnostics diagnostics() override;
    // Stops for good and reports the final status. Called from elsewhere than the vision queue, it
    // also waits (at most scanEndWait) for a running scan to end, so no scan outlives the capture
    // that hosted it; the scan's result is dropped.
    ChartWatcherStatus stop() override;
    // The candidate decisions of the last completed scan.
    std::vector<std::string> selectionLog() const;

private:
    ChartWatcher(ChartWatchedWindow window, ChartWatcherConfiguration configuration, EventSink sink,
                 Dependencies dependencies);

    void scan(const ChartWorkingFrame& frame, double observedAt, double startedAt);
    void complete(const ChartPlatformScan& scan, double durationMilliseconds);
    void complete(const std::string& failure, double observedAt, double durationMilliseconds);
    ChartWatcherStatus makeStatusLocked() const;
    double uptime() const;

    const ChartWatchedWindow window_;
    const ChartWatcherConfiguration configuration_;
    const EventSink sink_;
    const Dependencies dependencies_;

    mutable std::mutex lock_;
    std::condition_variable scanEnded_;
    bool running_ = true;
    bool inFlight_ = false;
    std::optional<double> lastSubmittedAt_;
    std::int64_t scansCompleted_ = 0;
    std::int64_t positiveScans_ = 0;
    std::int64_t ocrErrors_ = 0;
    std::optional<double> lastScanAt_;
    std::optional<double> lastMatchAt_;
    std::optional<double> lastScanDurationMilliseconds_;
    std::optional<ChartTradeObservation> lastObservation_;
    std::optional<ChartTradeObservation> previousReported_;
    std::vector<std::string> lastSelectionLog_;
    std::optional<std::string> message_;
    ChartPlatformArbiter arbiter_;
    ChartScanMemories memories_;
};

}  // namespace halvex
