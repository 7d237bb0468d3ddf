#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/chart/runtime/ChartFrameWatcher.h"

namespace halvex {

// A watcher for the tests of its hosts: records the frames it is offered and the window it was made
// for, answers a scripted status, and lets the test send reports through the host's sink.
class FakeChartFrameWatcher : public ChartFrameWatcher {
public:
    FakeChartFrameWatcher(ChartWatchedWindow window, ChartWatcherStatus status,
                          std::function<void(const ChartWatcherEvent&)> sink)
        : window_(std::move(window)), status_(std::move(status)), sink_(std::move(sink)) {}

    void consider(const std::shared_ptr<const PixelBuffer>& frame, double observedAt) override;
    ChartWatcherStatus status() override;
    // The scripted status under the detector version "fake-watcher".
    ChartWatcherDiagnostics diagnostics() override;
    ChartWatcherStatus stop() override;

    // Sends a report as a running watcher would.
    void report(const ChartWatcherEvent& event);
    // What status() answers from now on.
    void setStatus(ChartWatcherStatus status);
    const ChartWatchedWindow& window() const { return window_; }
    std::vector<double> offeredAt() const;
    bool stopped() const;

private:
    const ChartWatchedWindow window_;
    mutable std::mutex lock_;
    ChartWatcherStatus status_;
    std::function<void(const ChartWatcherEvent&)> sink_;
    std::vector<double> offeredAt_;
    bool stopped_ = false;
};

// A factory that makes FakeChartFrameWatchers with `status` (and the configured scan interval) and
// keeps them.
class FakeChartFrameWatchers {
public:
    explicit FakeChartFrameWatchers(ChartWatcherStatus status) : status_(std::move(status)) {}

    ChartFrameWatcherFactory factory();
    std::vector<std::shared_ptr<FakeChartFrameWatcher>> made() const;

private:
    ChartWatcherStatus status_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<FakeChartFrameWatcher>> made_;
};

}  // namespace halvex
