/*
 * A scripted chart watcher and a factory that keeps every watcher it makes, for tests of watcher
 * hosts. Each watcher guards its state with one mutex. consider records observation times and
 * report forwards events to the sink, but both do nothing once stop has set the stopped flag.
 * report copies the sink under the lock and calls it after releasing the lock, so a sink that
 * calls back into the same watcher does not block on lock_. The factory lambda captures `this`, so
 * the FakeChartFrameWatchers object must outlive every call to the factory.
 */
#include "core/chart/runtime/FakeChartFrameWatcher.h"

namespace halvex {

void FakeChartFrameWatcher::consider(const std::shared_ptr<const PixelBuffer>&, double observedAt) {
    std::lock_guard guard(lock_);
    // The frame is dropped; only its observation time is kept.
    if (!stopped_) offeredAt_.push_back(observedAt);
}

ChartWatcherStatus FakeChartFrameWatcher::status() {
    std::lock_guard guard(lock_);
    return status_;
}

void FakeChartFrameWatcher::setStatus(ChartWatcherStatus status) {
    std::lock_guard guard(lock_);
    status_ = std::move(status);
}

ChartWatcherDiagnostics FakeChartFrameWatcher::diagnostics() {
    std::lock_guard guard(lock_);
    return {"fake-watcher", status_, {}, {}};
}

ChartWatcherStatus FakeChartFrameWatcher::stop() {
    std::lock_guard guard(lock_);
    stopped_ = true;
    // Only the phase is overwritten; the other scripted fields keep their values.
    status_.phase = ChartWatcherStatus::phaseStopped;
    return status_;
}

void FakeChartFrameWatcher::report(const ChartWatcherEvent& event) {
    std::function<void(const ChartWatcherEvent&)> sink;
    {
        std::lock_guard guard(lock_);
        if (stopped_) return;
        sink = sink_;
    }
    if (sink) sink(event);
}

std::vector<double> FakeChartFrameWatcher::offeredAt() const {
    std::lock_guard guard(lock_);
    return offeredAt_;
}

bool FakeChartFrameWatcher::stopped() const {
    std::lock_guard guard(lock_);
    return stopped_;
}

ChartFrameWatcherFactory FakeChartFrameWatchers::factory() {
    return [this](const ChartWatchedWindow& window, const ChartWatcherConfiguration& configuration,
                  std::function<void(const ChartWatcherEvent&)> sink) {
        // Each watcher gets its own copy of the factory status with the configured scan interval
        // written over it.
        auto status = status_;
        status.scanIntervalMilliseconds = configuration.scanIntervalMilliseconds;
        auto observer = std::make_shared<FakeChartFrameWatcher>(window, std::move(status), std::move(sink));
        std::lock_guard guard(lock_);
        made_.push_back(observer);
        return observer;
    };
}

std::vector<std::shared_ptr<FakeChartFrameWatcher>> FakeChartFrameWatchers::made() const {
    std::lock_guard guard(lock_);
    return made_;
}

}  // namespace halvex
