#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/capture/CaptureEngineEvent.h"
#include "core/capture/CaptureStatus.h"
#include "core/capture/StartCaptureConfiguration.h"
#include "core/capture/engine/CaptureEngine.h"
#include "core/chart/records/ChartWatcherEvent.h"
#include "helper/commands/ChartWatcherHost.h"
#include "helper/commands/HelperEnvironment.h"
#include "helper/commands/WatcherStabilityRecorder.h"
#include "helper/entry/ProtocolOutput.h"
#include "helper/protocol/HelperRequest.h"

namespace halvex {

// The command dispatcher of one channel: decodes each line, routes the command, runs it and writes
// exactly one response per decodable request. Runs on the request loop's thread, one line at a time.
class HelperController : public std::enable_shared_from_this<HelperController> {
public:
    static std::shared_ptr<HelperController> create(std::shared_ptr<ProtocolOutput> output,
                                                    HelperEnvironment environment);

    // Handles one request line; true when the request loop must end ("shutdown"). Never throws:
    // every failure is answered with an envelope.
    bool handle(std::string_view line);

    // Runs a decoded request and writes its success envelope; throws the command's failure.
    bool execute(const HelperRequest& request);

    // Stops the running capture, if any, when the channel reaches end of input.
    void stopCaptureAtEndOfInput();

    // The running engine's and the chart watcher's event sinks: queue the event line and return
    // without waiting on the client (previews and status lines may be shed while it is behind).
    // Safe from any thread.
    void emit(const CaptureEngineEvent& event);
    void emit(const ChartWatcherEvent& event);

    const HelperEnvironment& environment() const { return environment_; }

private:
    HelperController(std::shared_ptr<ProtocolOutput> output, HelperEnvironment environment)
        : output_(std::move(output)), environment_(std::move(environment)) {}

    // Where the event sink copies position events while a stability probe runs.
    void setStabilityRecorder(std::shared_ptr<WatcherStabilityRecorder> recorder);

    using Handler = bool (HelperController::*)(const HelperRequest&);
    enum class CaptureRequirement { none, needsCapture, mustNotRun };
    struct Route {
        CaptureRequirement capture;
        Handler handler;
    };
    // Every command the helper knows, with its capture test and its handler.
    static const std::map<std::string, Route>& routes();

    bool runPing(const HelperRequest& request);
    bool runPermissions(const HelperRequest& request);
    bool runRequestScreenPermission(const HelperRequest& request);
    bool runIdentity(const HelperRequest& request);
    bool runStopCapture(const HelperRequest& request);
    bool runShutdown(const HelperRequest& request);
    bool runListSources(const HelperRequest& request);
    bool runSourceThumbnail(const HelperRequest& request);
    bool runStartCapture(const HelperRequest& request);
    bool runDiagnosticFrame(const HelperRequest& request);
    bool runSetPreviewEnabled(const HelperRequest& request);
    bool runMarkTrade(const HelperRequest& request);
    bool runEndTrade(const HelperRequest& request);
    bool runReleaseTrade(const HelperRequest& request);
    bool runAnalyzeImage(const HelperRequest& request);
    bool runStartChartWatcher(const HelperRequest& request);
    bool runChartWatcherStatus(const HelperRequest& request);
    bool runChartWatcherDiagnostics(const HelperRequest& request);
    bool runStopChartWatcher(const HelperRequest& request);
    bool runWatcherStability(const HelperRequest& request);
    // Resolves the source, creates the engine, stores it and starts it; a failed start clears it
    // again, so a failed "startCapture" leaves no engine.
    CaptureStatus startCapture(const StartCaptureConfiguration& configuration);
    // Stops the running capture, if any, and returns its final status (idle without capture).
    CaptureStatus stopCapture();

    void respond(const std::string& id, nlohmann::json result);
    // Queues the event line of an engine event or a watcher report.
    template <typename Event>
    void writeEvent(const Event& event);
    // Fails with "No capture session is running." while no capture runs; called before a
    // capture-needing command reads its payload.
    void requireCapture() const;

    std::shared_ptr<ProtocolOutput> output_;
    HelperEnvironment environment_;
    // The running capture; touched only on the request loop's thread.
    std::shared_ptr<CaptureEngine> engine_;
    // The chart watcher of the running capture; made with the controller. Declared after the
    // engine, so it is destroyed first and stops its watcher while the engine still exists.
    std::unique_ptr<ChartWatcherHost> chartWatchers_;
    // Guards only which recorder is active; the recorder guards its own events.
    std::mutex stabilityLock_;
    std::shared_ptr<WatcherStabilityRecorder> activeStabilityRecorder_;
};

}  // namespace halvex
