/*
 * Turns each request line of one channel into exactly one answer and forwards capture and
 * chart-watcher events as protocol lines. handle decodes the line, then execute looks the command
 * up in a static route table, checks the route's capture requirement against engine_ and calls the
 * member handler, which answers through respond; any failure becomes an error envelope in handle.
 * engine_ holds the capture between startCapture and stopCapture, and chartWatchers_ is told
 * before the engine stops. Engine and watcher callbacks reach emit through weak pointers; emit
 * tags each line with a kind, and copies chart position events to whatever stability recorder is
 * registered under stabilityLock_.
 */
#include "helper/entry/HelperController.h"

#include <chrono>
#include <thread>

#include "core/capture/CaptureStatus.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/ISO8601.h"
#include "helper/commands/CaptureCommands.h"
#include "helper/commands/ChartImageCommands.h"
#include "helper/commands/ChartWatcherCommands.h"
#include "helper/commands/IdentityCommands.h"
#include "helper/commands/SourceCommands.h"
#include "helper/commands/WatcherStabilityCommand.h"
#include "helper/protocol/Envelopes.h"
#include "helper/protocol/EventMessages.h"
#include "helper/protocol/EventNames.h"

namespace halvex {
namespace {

// Shared by two checks in startCapture: a missing source catalog, and missing stream or encoder
// factories.
constexpr const char* captureUnavailableMessage = "Screen recording is not available in this build.";

// Previews and status snapshots are superseded by the next one; everything else must arrive.
ProtocolOutput::LineKind lineKind(const CaptureEngineEvent& event) {
    if (std::holds_alternative<captureevent::Preview>(event)) return ProtocolOutput::LineKind::preview;
    if (std::holds_alternative<captureevent::Status>(event)) return ProtocolOutput::LineKind::captureStatus;
    return ProtocolOutput::LineKind::required;
}

// Only the watcher's status snapshot can be superseded; position reports and every other watcher
// event are required.
ProtocolOutput::LineKind lineKind(const ChartWatcherEvent& event) {
    if (std::holds_alternative<ChartWatcherStatus>(event)) return ProtocolOutput::LineKind::chartWatcherStatus;
    return ProtocolOutput::LineKind::required;
}

}  // namespace

// eventMessage splits the event into its event name and result, which are moved into the envelope;
// overload resolution on lineKind picks the shedding class, so only the two event variants above
// can be written this way.
template <typename Event>
void HelperController::writeEvent(const Event& event) {
    auto message = eventMessage(event);
    output_->write(toJSON(EventEnvelope{std::move(message.event), std::move(message.result)}), lineKind(event));
}

// The constructor is private, so make_shared cannot reach it. The controller must be owned by a
// shared_ptr from the start, or weak_from_this in startCapture would yield an empty pointer and
// every engine event would be dropped.
std::shared_ptr<HelperController> HelperController::create(std::shared_ptr<ProtocolOutput> output,
                                                           HelperEnvironment environment) {
    auto controller =
        std::shared_ptr<HelperController>(new HelperController(std::move(output), std::move(environment)));
    // Reports that arrive after the controller is gone are dropped.
    std::weak_ptr<HelperController> weakSelf = controller;
    // Built here rather than in the constructor because the callback needs weakSelf, which only
    // exists once the shared_ptr owns the controller; a strong capture would form a cycle
    // controller → host → callback → controller.
    controller->chartWatchers_ = std::make_unique<ChartWatcherHost>(
        controller->environment_.chartWatchers, [weakSelf](const ChartWatcherEvent& event) {
            if (const auto self = weakSelf.lock()) self->emit(event);
        });
    return controller;
}

// Two separate try blocks: a decoding failure may have no id to answer under, while an execution
// failure always has request.id. Every failure path returns false, so only a successful "shutdown"
// ends the loop.
bool HelperController::handle(std::string_view line) {
    HelperRequest request;
    try {
        request = HelperRequest::decode(line);
    } catch (const RequestDecodingError& error) {
        const std::string message = std::string("Malformed request: ") + error.what();
        // When an id can still be pulled out of the malformed line, the client gets an error it
        // can match to its request; otherwise a protocol-error event is written instead.
        if (const auto id = recoverRequestId(line)) {
            output_->write(toJSON(ErrorEnvelope{*id, message}));
        } else {
            output_->write(
                toJSON(EventEnvelope{protocol::event::protocolError, toJSON(ProtocolErrorResult{message})}));
        }
        return false;
    }
    try {
        return execute(request);
    } catch (const HalvexNativeError& error) {
        // The whole description: it may repeat a text the client sent, and what() would end that
        // text at its first U+0000.
        output_->write(toJSON(ErrorEnvelope{request.id, error.description()}));
    } catch (const std::exception& error) {
        output_->write(toJSON(ErrorEnvelope{request.id, error.what()}));
    } catch (...) {
        // Catches throws of non-std types too, so handle never lets an exception escape to the
        // request loop.
        output_->write(toJSON(ErrorEnvelope{request.id, "unknown error"}));
    }
    return false;
}

// A function-local static, built once on first use. "diagnoseFrame" is a second name for the
// analyzeImage handler. stopCapture and shutdown need no capture because stopping without one
// answers idle.
const std::map<std::string, HelperController::Route>& HelperController::routes() {
    using C = CaptureRequirement;
    static const std::map<std::string, Route> table{
        {"ping", {C::none, &HelperController::runPing}},
        {"permissions", {C::none, &HelperController::runPermissions}},
        {"requestScreenPermission", {C::none, &HelperController::runRequestScreenPermission}},
        {"identity", {C::none, &HelperController::runIdentity}},
        {"listSources", {C::none, &HelperController::runListSources}},
        {"sourceThumbnail", {C::none, &HelperController::runSourceThumbnail}},
        {"diagnosticFrame", {C::needsCapture, &HelperController::runDiagnosticFrame}},
        {"setPreviewEnabled", {C::needsCapture, &HelperController::runSetPreviewEnabled}},
        {"startCapture", {C::mustNotRun, &HelperController::runStartCapture}},
        {"markTrade", {C::needsCapture, &HelperController::runMarkTrade}},
        {"endTrade", {C::needsCapture, &HelperController::runEndTrade}},
        {"releaseTrade", {C::needsCapture, &HelperController::runReleaseTrade}},
        {"stopCapture", {C::none, &HelperController::runStopCapture}},
        {"shutdown", {C::none, &HelperController::runShutdown}},
        {"analyzeImage", {C::none, &HelperController::runAnalyzeImage}},
        {"diagnoseFrame", {C::none, &HelperController::runAnalyzeImage}},
        {"startChartWatcher", {C::needsCapture, &HelperController::runStartChartWatcher}},
        {"chartWatcherStatus", {C::none, &HelperController::runChartWatcherStatus}},
        {"chartWatcherDiagnostics", {C::none, &HelperController::runChartWatcherDiagnostics}},
        {"stopChartWatcher", {C::none, &HelperController::runStopChartWatcher}},
        {"watcherStability", {C::needsCapture, &HelperController::runWatcherStability}},
    };
    return table;
}

// An unknown command throws invalidPayload, which handle answers as an error envelope.
bool HelperController::execute(const HelperRequest& request) {
    const auto route = routes().find(request.command);
    if (route == routes().end()) throw HalvexNativeError::invalidPayload("Unknown command '" + request.command + "'.");
    // Both capture checks run before the handler parses the payload, so a second startCapture with
    // an incomplete payload is refused as already running, not as a payload error.
    if (route->second.capture == CaptureRequirement::needsCapture) requireCapture();
    if (route->second.capture == CaptureRequirement::mustNotRun && engine_) {
        throw HalvexNativeError::captureAlreadyRunning();
    }
    // Calls the handler through its pointer-to-member on this controller.
    return (this->*route->second.handler)(request);
}

bool HelperController::runPing(const HelperRequest& request) {
    respond(request.id, IdentityCommands::ping());
    return false;
}

bool HelperController::runPermissions(const HelperRequest& request) {
    respond(request.id, IdentityCommands::permissions(environment_));
    return false;
}

bool HelperController::runRequestScreenPermission(const HelperRequest& request) {
    respond(request.id, IdentityCommands::requestScreenPermission(environment_));
    return false;
}

bool HelperController::runIdentity(const HelperRequest& request) {
    respond(request.id, IdentityCommands::identity(environment_));
    return false;
}

bool HelperController::runStopCapture(const HelperRequest& request) {
    respond(request.id, toJSON(stopCapture()));
    return false;
}

// Answers the final capture status first, then returns true so the request loop ends.
bool HelperController::runShutdown(const HelperRequest& request) {
    respond(request.id, toJSON(stopCapture()));
    return true;
}

CaptureStatus HelperController::stopCapture() {
    if (!engine_) return CaptureStatus::idle();
    // Taken out first: an engine that has been told to stop is never used again.
    const auto engine = std::exchange(engine_, nullptr);
    // The watcher host hears of the end while the engine still exists, before stop is called.
    chartWatchers_->captureEnding(*engine);
    return engine->stop();
}

bool HelperController::runStartCapture(const HelperRequest& request) {
    // Parsing the payload may throw invalidPayload before any source is resolved or stream made.
    const auto configuration = CaptureCommands::startConfiguration(request.payload);
    respond(request.id, toJSON(startCapture(configuration)));
    return false;
}

CaptureStatus HelperController::startCapture(const StartCaptureConfiguration& configuration) {
    if (!environment_.sources) throw HalvexNativeError::invalidPayload(captureUnavailableMessage);
    // resolve can throw for a source that is no longer listed, for example sourceId "6" with only
    // windows 5 and 8 present.
    const auto resolved = environment_.sources->resolve(configuration.sourceType, configuration.sourceId);
    if (!environment_.captureStreams || !environment_.segmentEncoders) {
        throw HalvexNativeError::invalidPayload(captureUnavailableMessage);
    }
    CaptureEngineDependencies dependencies;
    dependencies.streamFactory = environment_.captureStreams;
    dependencies.encoderFactory = environment_.segmentEncoders;
    // Events that arrive after the controller is gone are dropped.
    std::weak_ptr<HelperController> weakSelf = weak_from_this();
    auto engine = CaptureEngine::create(
        resolved, configuration,
        [weakSelf](const CaptureEngineEvent& event) {
            if (const auto self = weakSelf.lock()) self->emit(event);
        },
        std::move(dependencies));
    // Stored before start; the catch below clears it again so a failed start leaves no engine
    // behind and the failure still reaches handle.
    engine_ = engine;
    try {
        return engine->start();
    } catch (...) {
        engine_.reset();
        throw;
    }
}

bool HelperController::runDiagnosticFrame(const HelperRequest& request) {
    // Dereferences engine_ unchecked; the needsCapture route has already thrown when it is null.
    // The same holds for the other handlers that use *engine_.
    respond(request.id, CaptureCommands::diagnosticFrame(*engine_));
    return false;
}

bool HelperController::runSetPreviewEnabled(const HelperRequest& request) {
    respond(request.id, CaptureCommands::setPreviewEnabled(*engine_, request.payload));
    return false;
}

bool HelperController::runMarkTrade(const HelperRequest& request) {
    respond(request.id, CaptureCommands::markTrade(*engine_, request.payload));
    return false;
}

bool HelperController::runEndTrade(const HelperRequest& request) {
    respond(request.id, CaptureCommands::endTrade(*engine_, request.payload));
    return false;
}

bool HelperController::runReleaseTrade(const HelperRequest& request) {
    respond(request.id, CaptureCommands::releaseTrade(*engine_, request.payload));
    return false;
}

void HelperController::emit(const CaptureEngineEvent& event) { writeEvent(event); }

void HelperController::emit(const ChartWatcherEvent& event) {
    // Only position events are copied to the recorder; every event is still written below.
    if (const auto* position = std::get_if<ChartPositionEvent>(&event)) {
        std::shared_ptr<WatcherStabilityRecorder> recorder;
        {
            std::lock_guard guard(stabilityLock_);
            // The recorder pointer is copied under the lock and record runs outside it, so a slow
            // record never blocks setStabilityRecorder, and the copy keeps the recorder alive if
            // it is cleared meanwhile.
            recorder = activeStabilityRecorder_;
        }
        if (recorder) recorder->record(*position);
    }
    writeEvent(event);
}

bool HelperController::runListSources(const HelperRequest& request) {
    respond(request.id, SourceCommands::listSources(environment_));
    return false;
}

bool HelperController::runSourceThumbnail(const HelperRequest& request) {
    respond(request.id, SourceCommands::sourceThumbnail(environment_, request.payload));
    return false;
}

bool HelperController::runAnalyzeImage(const HelperRequest& request) {
    respond(request.id, ChartImageCommands::analyzeImage(environment_, request.payload));
    return false;
}

bool HelperController::runStartChartWatcher(const HelperRequest& request) {
    respond(request.id, ChartWatcherCommands::start(*chartWatchers_, *engine_, request.payload));
    return false;
}

bool HelperController::runChartWatcherStatus(const HelperRequest& request) {
    // Status, diagnostics and stop are routed with no capture requirement, so they pass
    // engine_.get(), which may be null.
    respond(request.id, ChartWatcherCommands::status(*chartWatchers_, engine_.get()));
    return false;
}

bool HelperController::runChartWatcherDiagnostics(const HelperRequest& request) {
    respond(request.id, ChartWatcherCommands::diagnostics(*chartWatchers_, engine_.get()));
    return false;
}

bool HelperController::runStopChartWatcher(const HelperRequest& request) {
    respond(request.id, ChartWatcherCommands::stop(*chartWatchers_, engine_.get()));
    return false;
}

bool HelperController::runWatcherStability(const HelperRequest& request) {
    WatcherStabilityCommand::Hooks hooks;
    // Captures this rather than a weak pointer; the hooks are a local object handed to measure
    // within this call.
    hooks.setRecorder = [this](std::shared_ptr<WatcherStabilityRecorder> recorder) {
        setStabilityRecorder(std::move(recorder));
    };
    // The default pause sleeps the whole duration and always returns true, never cutting the run
    // short; an environment pause may return false to end the probe early.
    hooks.pause = environment_.pause ? environment_.pause : [](std::chrono::milliseconds duration) {
        std::this_thread::sleep_for(duration);
        return true;
    };
    hooks.now = halvexEpochNow;
    respond(request.id,
            toJSON(WatcherStabilityCommand::measure(*chartWatchers_, *engine_, request.payload, hooks)));
    return false;
}

// A null recorder clears the registration, after which emit stops copying position events.
void HelperController::setStabilityRecorder(std::shared_ptr<WatcherStabilityRecorder> recorder) {
    std::lock_guard guard(stabilityLock_);
    activeStabilityRecorder_ = std::move(recorder);
}

// The final status is discarded, since no request waits for it.
void HelperController::stopCaptureAtEndOfInput() { stopCapture(); }

void HelperController::respond(const std::string& id, nlohmann::json result) {
    output_->write(toJSON(SuccessEnvelope{id, std::move(result)}));
}

// Throws captureNotRunning, which handle answers as "No capture session is running.".
void HelperController::requireCapture() const {
    if (!engine_) throw HalvexNativeError::captureNotRunning();
}

}  // namespace halvex
