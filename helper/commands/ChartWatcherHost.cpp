/*
 * Implements the watcher host. start stops any running watcher, builds a new one through the
 * factory for an eligible source and installs a frame feed as the engine's observer. stop and
 * captureEnding detach that observer and keep the watcher's final status. One mutex guards the
 * running watcher and the kept status. While nothing runs, answers come from the kept status or
 * from a stopped default built from the engine's current source.
 */
#include "helper/commands/ChartWatcherHost.h"

#include <utility>

#include "core/capture/engine/CaptureFrameObserver.h"
#include "core/chart/runtime/ChartWatcherHosting.h"
#include "core/sources/ChartWindowIdentity.h"

namespace halvex {
namespace {

// Hands the engine's frames to a watcher.
class WatcherFrameFeed final : public CaptureFrameObserver {
public:
    // The feed shares ownership of the watcher, so the watcher stays alive for as long as the
    // engine still holds the feed, even after the host has dropped it.
    explicit WatcherFrameFeed(std::shared_ptr<ChartFrameWatcher> watcher) : watcher_(std::move(watcher)) {}
    void consider(const std::shared_ptr<const PixelBuffer>& frame, double observedAt) override {
        watcher_->consider(frame, observedAt);
    }

private:
    const std::shared_ptr<ChartFrameWatcher> watcher_;
};

// With no engine nothing is known about a source: the status has no id or app name, is not
// eligible, uses the default configuration and carries noCaptureMessage.
ChartWatcherStatus stoppedWithoutCapture() {
    return ChartWatcherStatus::stopped(std::nullopt, std::nullopt, false, ChartWatcherConfiguration{},
                                       ChartWatcherHost::noCaptureMessage);
}

// The status reports the engine's selected source and whether it is a chart window, with the
// default configuration and no message.
ChartWatcherStatus stoppedDefault(const CaptureEngine& engine) {
    const NativeCaptureSource& source = engine.selection().source;
    return ChartWatcherStatus::stopped(source.id, source.appName, ChartWindowIdentity::isEligibleWindow(source),
                                       ChartWatcherConfiguration{}, std::nullopt);
}

}  // namespace

ChartWatcherHost::ChartWatcherHost(ChartFrameWatcherFactory factory, EventSink sink)
    : factory_(std::move(factory)), sink_(std::move(sink)) {}

ChartWatcherHost::~ChartWatcherHost() {
    if (running_) running_->stop();
}

ChartWatcherStatus ChartWatcherHost::start(CaptureEngine& engine, const ChartWatcherConfiguration& configuration) {
    ChartWatcherStatus status;
    {
        std::lock_guard guard(lock_);
        // Stopping first detaches and stops the old watcher before a new one exists. It also sets
        // kept_, which the eligible branch below clears again.
        stopLocked(&engine);
        const NativeCaptureSource& source = engine.selection().source;
        if (ChartWindowIdentity::isEligibleWindow(source) && factory_) {
            running_ = factory_({source.id, source.appName, source.name}, configuration, sink_);
            // While a watcher runs, its own status is the answer, so nothing may stay kept.
            kept_.reset();
            status = running_->status();
            engine.setFrameObserver(std::make_shared<WatcherFrameFeed>(running_));
        } else {
            status = ChartWatcherStatus::unsupported(source.id, source.appName, configuration);
            // The unsupported status stays the answer for status() until the next stop or start
            // replaces it.
            kept_ = status;
        }
    }
    // The sink is called after the lock is released, so other host calls are not held up while it
    // runs.
    if (sink_) sink_(status);
    return status;
}

ChartWatcherStatus ChartWatcherHost::status(const CaptureEngine* engine) {
    std::lock_guard guard(lock_);
    if (running_) return running_->status();
    return statusLocked(engine);
}

ChartWatcherDiagnostics ChartWatcherHost::diagnostics(const CaptureEngine* engine) {
    std::lock_guard guard(lock_);
    if (running_) return running_->diagnostics();
    return ChartWatcherHosting::inactiveDiagnostics(statusLocked(engine));
}

ChartWatcherStatus ChartWatcherHost::stop(CaptureEngine* engine) {
    std::lock_guard guard(lock_);
    return stopLocked(engine);
}

void ChartWatcherHost::captureEnding(CaptureEngine& engine) {
    std::lock_guard guard(lock_);
    stopLocked(&engine);
    kept_.reset();
}

ChartWatcherStatus ChartWatcherHost::stopLocked(CaptureEngine* engine) {
    if (!engine) return stoppedWithoutCapture();
    // running_ is cleared before the old watcher stops, so the host never points at a stopped
    // watcher.
    if (const auto running = std::exchange(running_, nullptr)) {
        // No frame reaches the watcher once the engine has let go of it.
        engine->setFrameObserver(nullptr);
        kept_ = running->stop();
    } else {
        kept_ = stoppedDefault(*engine);
    }
    return *kept_;
}

ChartWatcherStatus ChartWatcherHost::statusLocked(const CaptureEngine* engine) const {
    if (!engine) return stoppedWithoutCapture();
    // A kept status takes priority. Once captureEnding has cleared it, the default follows
    // whatever source the engine reports at that moment.
    return kept_.value_or(stoppedDefault(*engine));
}

}  // namespace halvex
