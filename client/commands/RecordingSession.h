#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/commands/SourceSelection.h"
#include "client/commands/WatchedPosition.h"
#include "client/session/HelperSession.h"
#include "core/capture/CaptureStatus.h"
#include "core/capture/TradeManifest.h"
#include "core/chart/records/ChartWatcherStatus.h"

namespace halvex::client {

struct RecordingOptions {
    SourceSelection source;
    std::string outputDirectory;  // absolute
    double fps = 30;
    double segmentSeconds = 10;
    double bufferSeconds = 180;
    std::string recordMode = "rolling";
    std::string frameMode = "constant";  // or "changed": only frames that differ
    double preRollSeconds = 120;
    double postRollSeconds = 30;
};

// A trade that was ended and is waiting out its post-roll.
struct EndedTrade {
    std::string sessionId;
    double endedAt = 0;
    double postRollSeconds = 0;

    bool operator==(const EndedTrade&) const = default;
};

// How the chart watcher runs beside a recording.
struct WatchOptions {
    std::string platform = "tradingview";
    std::optional<double> scanIntervalMilliseconds;  // the helper's default when absent
    bool autoTrade = false;  // entries mark trades, closes end them
};

// One capture driven through the protocol: start, trades marked and ended one at a time, events
// folded into the latest status and the manifests seen, stop. Used by `record` and `demo`.
class RecordingSession {
public:
    RecordingSession(HelperSession& session, RecordingOptions options);

    // "startCapture"; throws what the session throws (the helper's error text for a refusal).
    const CaptureStatus& start();
    // "startChartWatcher" with `options`; the watcher's events are folded in from then on.
    const ChartWatcherStatus& startChartWatcher(const WatchOptions& options);
    // "markTrade" for a new session id at `occurredAt` (now when absent); the trade becomes the
    // open one. Throws std::runtime_error while another trade is open.
    TradeManifest markTrade(std::optional<double> occurredAt = std::nullopt);
    // "endTrade" of the open trade at `occurredAt` (now when absent). Throws std::runtime_error
    // without one.
    TradeManifest endTrade(std::optional<double> occurredAt = std::nullopt);
    // "stopCapture", then the events that arrived with it are handled. Returns the final status.
    CaptureStatus stop();

    // Folds one event in; `onNotice` hears about segments, trades and errors.
    void handle(const HelperMessage& event);
    // Handles every event already read, without waiting.
    void handleQueuedEvents();

    const CaptureStatus& status() const { return status_; }
    // The watcher's latest status; absent until a watcher was started.
    const std::optional<ChartWatcherStatus>& watcherStatus() const { return watcherStatus_; }
    double watchedPosition() const { return watched_.position(); }
    const std::optional<std::string>& openTrade() const { return openTrade_; }
    const std::vector<TradeManifest>& completedTrades() const { return completed_; }
    // Ended trades whose completion has not been announced yet.
    const std::vector<EndedTrade>& tradesInPostRoll() const { return inPostRoll_; }
    // Manifest paths reported in this session, in first-seen order.
    const std::vector<std::string>& manifestPaths() const { return manifestPaths_; }
    std::string manifestsDirectory() const;
    std::int64_t segmentsFinalized() const { return segmentsFinalized_; }
    bool running() const { return running_; }

    std::function<void(const std::string& line)> onNotice;
    // Hears each confirmed position change, after any trade it marked or ended.
    std::function<void(const PositionChange& change)> onPositionChange;
    // Hears each trade as it completes, after the notice that says so.
    std::function<void(const TradeManifest& manifest)> onTradeCompleted;
    // Hears every chart watcher event as it arrived.
    std::function<void(const HelperMessage& event)> onWatcherEvent;

private:
    void noteManifest(const TradeManifest& manifest);
    void handlePosition(const ChartPositionEvent& event);
    std::string newSessionId();

    HelperSession& session_;
    RecordingOptions options_;
    CaptureStatus status_;
    std::optional<std::string> openTrade_;
    std::vector<EndedTrade> inPostRoll_;
    std::vector<TradeManifest> completed_;
    std::vector<std::string> manifestPaths_;
    std::int64_t segmentsFinalized_ = 0;
    std::optional<ChartWatcherStatus> watcherStatus_;
    WatchedPosition watched_;
    bool autoTrade_ = false;
    int tradesMarked_ = 0;
    bool running_ = false;
};

}  // namespace halvex::client
