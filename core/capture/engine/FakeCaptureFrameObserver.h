#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/capture/engine/CaptureFrameObserver.h"

namespace halvex {

// An observer for engine tests: records the frames it is offered, answers a scripted status, and
// lets the test send reports through the engine's sink.
class FakeCaptureFrameObserver : public CaptureFrameObserver {
public:
    FakeCaptureFrameObserver(ChartWatcherStatus status, std::function<void(const ChartWatcherEvent&)> sink)
        : status_(std::move(status)), sink_(std::move(sink)) {}

    void consider(const std::shared_ptr<const PixelBuffer>& frame, double observedAt) override;
    ChartWatcherStatus status() override;
    // The scripted status under the detector version "fake-watcher".
    ChartWatcherDiagnostics diagnostics() override;
    ChartWatcherStatus stop() override;

    // Sends a report as a running watcher would.
    void report(const ChartWatcherEvent& event);
    // What status() answers from now on.
    void setStatus(ChartWatcherStatus status);
    std::vector<double> offeredAt() const;
    bool stopped() const;

private:
    mutable std::mutex lock_;
    ChartWatcherStatus status_;
    std::function<void(const ChartWatcherEvent&)> sink_;
    std::vector<double> offeredAt_;
    bool stopped_ = false;
};

// A factory for engine tests that makes FakeCaptureFrameObservers with `status` and keeps them.
class FakeCaptureFrameObservers {
public:
    explicit FakeCaptureFrameObservers(ChartWatcherStatus status) : status_(std::move(status)) {}

    CaptureFrameObserverFactory factory();
    std::vector<std::shared_ptr<FakeCaptureFrameObserver>> made() const;

private:
    ChartWatcherStatus status_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<FakeCaptureFrameObserver>> made_;
};

}  // namespace halvex
