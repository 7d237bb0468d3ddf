/*
 * Drives one capture through the helper. The start method sends the options as a startCapture
 * request, markTrade and endTrade keep at most one trade open, and stop ends capture and then
 * drains queued events. Every reply and event refreshes the cached CaptureStatus, and each
 * manifest path is kept once. A trade ended before its manifest is ready waits in inPostRoll_
 * until a tradeCompleted event removes it. With autoTrade set, chart position events mark and end
 * trades through the same two methods.
 */
#include "client/commands/RecordingSession.h"

#include <fmt/format.h>

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "core/support/ISO8601.h"

namespace halvex::client {
namespace {

// Mark and end replies carry the manifest under "manifest" and the status under "status"; at()
// throws when a key is absent.
TradeManifest manifestOfTradeResult(const nlohmann::json& result) { return tradeManifestFromJSON(result.at("manifest")); }

}  // namespace

RecordingSession::RecordingSession(HelperSession& session, RecordingOptions options)
    : session_(session), options_(std::move(options)) {}

const CaptureStatus& RecordingSession::start() {
    Payload payload;
    payload.values["sourceType"] = options_.source.sourceType;
    payload.values["sourceId"] = options_.source.sourceId;
    payload.values["outputDirectory"] = options_.outputDirectory;
    payload.values["fps"] = options_.fps;
    payload.values["segmentSeconds"] = options_.segmentSeconds;
    payload.values["bufferSeconds"] = options_.bufferSeconds;
    payload.values["recordMode"] = options_.recordMode;
    // frameMode is sent only when it is not "constant", so the default request leaves that key
    // out.
    if (options_.frameMode != "constant") payload.values["frameMode"] = options_.frameMode;
    status_ = captureStatusFromJSON(session_.request("startCapture", payload));
    // running_ is set only after the request returns, so a refused start leaves it false.
    running_ = true;
    return status_;
}

std::string RecordingSession::newSessionId() {
    std::string stamp;
    // Keeps only the digits of the first 19 characters, which cover the ISO date and the time to
    // the second. The first eight digits are therefore the date and the rest the time.
    for (const char c : halvexISO8601String(halvexEpochNow()).substr(0, 19)) {
        if (std::isdigit(static_cast<unsigned char>(c))) stamp += c;
    }
    // The counter is bumped before use, so the first id ends in -1. Two marks in the same second
    // still differ, and a refused mark still uses up a number.
    return "trade-" + stamp.substr(0, 8) + "-" + stamp.substr(8) + "-" + std::to_string(++tradesMarked_);
}

const ChartWatcherStatus& RecordingSession::startChartWatcher(const WatchOptions& options) {
    Payload payload;
    payload.values["chartPlatform"] = options.platform;
    if (options.scanIntervalMilliseconds) payload.values["scanIntervalMilliseconds"] = *options.scanIntervalMilliseconds;
    watcherStatus_ = chartWatcherStatusFromJSON(session_.request("startChartWatcher", payload));
    autoTrade_ = options.autoTrade;
    return *watcherStatus_;
}

TradeManifest RecordingSession::markTrade(std::optional<double> occurredAt) {
    // The check runs before anything is sent, so a second mark never reaches the helper.
    if (openTrade_) throw std::runtime_error("The trade \"" + *openTrade_ + "\" is still open; end it first.");
    Payload payload;
    const std::string id = newSessionId();
    payload.values["sessionId"] = id;
    payload.values["occurredAt"] = occurredAt.value_or(halvexEpochNow());
    payload.values["preRollSeconds"] = options_.preRollSeconds;
    const auto result = session_.request("markTrade", payload);
    status_ = captureStatusFromJSON(result.at("status"));
    const auto manifest = manifestOfTradeResult(result);
    // The trade becomes open only after the reply has been read, so a refusal or a malformed reply
    // leaves no trade open.
    openTrade_ = id;
    noteManifest(manifest);
    return manifest;
}

TradeManifest RecordingSession::endTrade(std::optional<double> occurredAt) {
    if (!openTrade_) throw std::runtime_error("No trade is open; mark one first.");
    Payload payload;
    payload.values["sessionId"] = *openTrade_;
    const double endedAt = occurredAt.value_or(halvexEpochNow());
    payload.values["occurredAt"] = endedAt;
    payload.values["postRollSeconds"] = options_.postRollSeconds;
    const auto result = session_.request("endTrade", payload);
    status_ = captureStatusFromJSON(result.at("status"));
    const auto manifest = manifestOfTradeResult(result);
    // A manifest that is already ready needs no waiting. Otherwise the trade is tracked so that
    // cutPostRollNotes can report it if capture stops first.
    if (manifest.status != TradeManifestStatus::ready) {
        inPostRoll_.push_back({*openTrade_, endedAt, options_.postRollSeconds});
    }
    // The slot is cleared even while the trade's post-roll runs, so the next trade can be marked
    // at once.
    openTrade_.reset();
    noteManifest(manifest);
    return manifest;
}

CaptureStatus RecordingSession::stop() {
    const auto result = session_.request("stopCapture", {}, std::chrono::seconds(60));
    running_ = false;
    // Queued events are handled before the stop reply's status is applied. This keeps a stale
    // captureStatus event in the queue from overwriting the final status.
    handleQueuedEvents();
    status_ = captureStatusFromJSON(result);
    return status_;
}

void RecordingSession::handleQueuedEvents() {
    session_.readAvailable();
    while (session_.hasQueuedEvents()) {
        if (const auto event = session_.nextEvent(std::chrono::milliseconds(0))) handle(*event);
    }
}

void RecordingSession::noteManifest(const TradeManifest& manifest) {
    for (const auto& path : manifestPaths_) {
        // The linear scan drops repeats and keeps first-seen order, since replies and events can
        // report the same path.
        if (path == manifest.manifestPath) return;
    }
    manifestPaths_.push_back(manifest.manifestPath);
}

std::string RecordingSession::manifestsDirectory() const {
    return (std::filesystem::path(options_.outputDirectory) / "manifests").string();
}

void RecordingSession::handle(const HelperMessage& event) {
    const auto notice = [this](const std::string& line) {
        if (onNotice) onNotice(line);
    };
    const bool fromWatcher = event.event == HelperEvent::chartPosition ||
                             event.event == HelperEvent::chartWatcherStatus ||
                             event.event == HelperEvent::chartWatcherError;
    // Watcher events reach onWatcherEvent first, even if reading them fails below.
    if (fromWatcher && onWatcherEvent) onWatcherEvent(event);
    try {
        if (event.event == HelperEvent::captureStatus) {
            status_ = captureStatusFromJSON(event.result);
        } else if (event.event == HelperEvent::segmentFinalized) {
            ++segmentsFinalized_;
        } else if (event.event == HelperEvent::tradeMarked) {
            const auto manifest = tradeManifestFromJSON(event.result);
            noteManifest(manifest);
        } else if (event.event == HelperEvent::tradeCompleted) {
            const auto manifest = tradeManifestFromJSON(event.result);
            noteManifest(manifest);
            completed_.push_back(manifest);
            // Completion ends the wait, so the trade leaves tradesInPostRoll.
            std::erase_if(inPostRoll_, [&](const EndedTrade& trade) { return trade.sessionId == manifest.sessionId; });
            notice(fmt::format("trade \"{}\" is ready: {} segments, {}", manifest.sessionId, manifest.segments.size(),
                               manifest.manifestPath));
            if (onTradeCompleted) onTradeCompleted(manifest);
        } else if (event.event == HelperEvent::captureError) {
            notice("capture error: " + event.result.value("message", std::string("(no message)")));
        } else if (event.event == HelperEvent::chartPosition) {
            handlePosition(chartPositionEventFromJSON(event.result));
        } else if (event.event == HelperEvent::chartWatcherStatus) {
            watcherStatus_ = chartWatcherStatusFromJSON(event.result);
        } else if (event.event == HelperEvent::chartWatcherError) {
            notice("chart watcher: " + event.result.value("message", std::string("(no message)")));
        }
    } catch (const std::exception& error) {
        notice("an event \"" + event.event + "\" could not be read: " + error.what());
    }
}

void RecordingSession::handlePosition(const ChartPositionEvent& event) {
    // The position is folded even when autoTrade is off, so watchedPosition and onPositionChange
    // stay current.
    const PositionChange change = watched_.fold(event);
    if (autoTrade_) {
        // The chart is the authority on the trade: a trade marked by hand is closed by the chart's
        // close, and a trade already open on an entry is kept rather than doubled.
        const AutoTradeSteps steps = autoTradeSteps(change.kind);
        try {
            // Ending runs before marking, so a change that asks for both closes the open trade
            // before the next one opens.
            if (steps.endOpenTrade && openTrade_) endTrade(event.occurredAt);
            if (steps.markTrade && !openTrade_) {
                const auto manifest = markTrade(event.occurredAt);
                if (onNotice) onNotice("marked trade \"" + manifest.sessionId + "\" from the chart: " + manifest.manifestPath);
            }
        } catch (const HelperCommandError& error) {
            if (onNotice) onNotice(std::string("the helper refused the automatic trade: ") + error.what());
        }
    }
    if (onPositionChange) onPositionChange(change);
}

}  // namespace halvex::client
