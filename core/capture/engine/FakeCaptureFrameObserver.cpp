#include "core/capture/engine/FakeCaptureFrameObserver.h"

namespace halvex {

void FakeCaptureFrameObserver::consider(const std::shared_ptr<const PixelBuffer>&, double observedAt) {
    std::lock_guard guard(lock_);
    if (!stopped_) offeredAt_.push_back(observedAt);
}

ChartWatcherStatus FakeCaptureFrameObserver::status() {
    std::lock_guard guard(lock_);
    return status_;
}

void FakeCaptureFrameObserver::setStatus(ChartWatcherStatus status) {
    std::lock_guard guard(lock_);
    status_ = std::move(status);
}

ChartWatcherDiagnostics FakeCaptureFrameObserver::diagnostics() {
    std::lock_guard guard(lock_);
    return {"fake-watcher", status_, {}, {}};
}

ChartWatcherStatus FakeCaptureFrameObserver::stop() {
    std::lock_guard guard(lock_);
    stopped_ = true;
    status_.phase = ChartWatcherStatus::phaseStopped;
    return status_;
}

void FakeCaptureFrameObserver::report(const ChartWatcherEvent& event) {
    std::function<void(const ChartWatcherEvent&)> sink;
    {
        std::lock_guard guard(lock_);
        if (stopped_) return;
        sink = sink_;
    }
    if (sink) sink(event);
}

std::vector<double> FakeCaptureFrameObserver::offeredAt() const {
    std::lock_guard guard(lock_);
    return offeredAt_;
}

bool FakeCaptureFrameObserver::stopped() const {
    std::lock_guard guard(lock_);
    return stopped_;
}

CaptureFrameObserverFactory FakeCaptureFrameObservers::factory() {
    return [this](const NativeCaptureSource&, const ChartWatcherConfiguration& configuration,
                  std::function<void(const ChartWatcherEvent&)> sink) {
        auto status = status_;
        status.scanIntervalMilliseconds = configuration.scanIntervalMilliseconds;
        auto observer = std::make_shared<FakeCaptureFrameObserver>(std::move(status), std::move(sink));
        std::lock_guard guard(lock_);
        made_.push_back(observer);
        return observer;
    };
}

std::vector<std::shared_ptr<FakeCaptureFrameObserver>> FakeCaptureFrameObservers::made() const {
    std::lock_guard guard(lock_);
    return made_;
}

}  // namespace halvex
