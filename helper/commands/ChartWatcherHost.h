#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/capture/engine/CaptureEngine.h"
#include "core/chart/records/ChartWatcherConfiguration.h"
#include "core/chart/records/ChartWatcherDiagnostics.h"
#include "core/chart/records/ChartWatcherEvent.h"
#include "core/chart/records/ChartWatcherStatus.h"
#include "core/chart/runtime/ChartFrameWatcher.h"

namespace halvex {

// Connects the running capture to at most one chart watcher: the watcher is handed the engine's
// frames while it runs, and its reports go to the sink. It keeps the status a client is answered
// while no watcher runs (the last final status, or "unsupported" for a source that is no chart
// window).
//
// Threads: every operation may be called from any thread (they are serialised); the sink is called
// on the caller's thread for the status of start() and on the watcher's threads for its reports, so
// it must accept calls from any thread and must not call back into the host.
class ChartWatcherHost {
public:
    using EventSink = std::function<void(const ChartWatcherEvent&)>;

    static constexpr const char* noCaptureMessage = "No capture session is running.";

    // Without a factory every start answers the "unsupported" status.
    ChartWatcherHost(ChartFrameWatcherFactory factory, EventSink sink);
    // Stops a running watcher: none may outlive its host.
    ~ChartWatcherHost();
    ChartWatcherHost(const ChartWatcherHost&) = delete;
    ChartWatcherHost& operator=(const ChartWatcherHost&) = delete;

    // Stops a running watcher, then makes one for an eligible source of `engine`, hands it the
    // engine's frames and emits its status; for any other source keeps and emits the "unsupported"
    // status. Returns the status emitted.
    ChartWatcherStatus start(CaptureEngine& engine, const ChartWatcherConfiguration& configuration);
    // The running watcher's status; else the one kept; else the stopped default for the engine's
    // source (750 ms, 2 / 2 / 4 confirmations, TradingView); without an engine, stopped with
    // noCaptureMessage. No event.
    ChartWatcherStatus status(const CaptureEngine* engine);
    // The running watcher's diagnostics; else the reader's texts around the status status() answers.
    ChartWatcherDiagnostics diagnostics(const CaptureEngine* engine);
    // Stops the running watcher (the engine offers it no more frames) and keeps its final status;
    // without one, keeps and returns the stopped default. No event.
    ChartWatcherStatus stop(CaptureEngine* engine);
    // The capture is ending: stops a running watcher and forgets the status kept for it.
    void captureEnding(CaptureEngine& engine);

private:
    ChartWatcherStatus stopLocked(CaptureEngine* engine);
    ChartWatcherStatus statusLocked(const CaptureEngine* engine) const;

    const ChartFrameWatcherFactory factory_;
    const EventSink sink_;
    std::mutex lock_;
    std::shared_ptr<ChartFrameWatcher> running_;
    // While no watcher runs, the status to report.
    std::optional<ChartWatcherStatus> kept_;
};

}  // namespace halvex
