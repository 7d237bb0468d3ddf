/*
 * Runs one chart watcher. Frames offered through consider are throttled to the scan interval and
 * to one scan at a time, reduced to a working frame, and scanned on the vision queue. complete
 * feeds each scan's readings to the platform arbiter and decides what to report to the sink. One
 * lock guards the running and in-flight flags, detection memories, arbiter, counters and last
 * readings, while the scanner itself runs outside it on a copy of the memories. stop resets the
 * arbiter and memories, reports the stopped status, then waits a bounded time for an in-flight
 * scan.
 */
#include "core/chart/runtime/ChartWatcher.h"

#include <utility>

#include "core/chart/runtime/ChartPlatformCatalog.h"
#include "core/support/DetailedError.h"
#include "core/support/HalvexNativeError.h"

namespace halvex {

namespace {

std::optional<double> levelValue(const std::optional<ChartProtectiveLevel>& level) {
    return level ? std::optional<double>(level->value) : std::nullopt;
}

// Whether a user would see a difference between two readings; confidence, evidence, rectangles and
// prices alone never make a report.
bool visiblyDiffers(const ChartTradeObservation& a, const ChartTradeObservation& b) {
    // Each field compared is one a user sees in the status or a position event, and protective
    // levels are compared by value alone.
    return a.detected != b.detected || a.position != b.position || a.pnl != b.pnl || a.currency != b.currency ||
           a.symbol != b.symbol || levelValue(a.takeProfit) != levelValue(b.takeProfit) ||
           levelValue(a.stopLoss) != levelValue(b.stopLoss) || a.positionLinePresent != b.positionLinePresent ||
           a.viewportMoving() != b.viewportMoving() || a.positionOffScreen != b.positionOffScreen ||
           a.sideBasis != b.sideBasis || a.platform != b.platform;
}

// The decisions behind what was published: WealthCharts' own when it published, otherwise
// TradingView's followed by WealthCharts' (a reader that did not run adds none).
std::vector<std::string> selectionLogOf(const ChartPlatformScan& scan, ChartPlatform publisher) {
    const auto logOf = [](const std::optional<ChartClassification>& classification) {
        // A reader that did not run contributes an empty log.
        return classification ? classification->selectionLog() : std::vector<std::string>{};
    };
    std::vector<std::string> log = logOf(scan.wealthCharts);
    if (publisher == ChartPlatform::wealthcharts) return log;
    std::vector<std::string> combined = logOf(scan.tradingView);
    combined.insert(combined.end(), log.begin(), log.end());
    return combined;
}

}  // namespace

std::shared_ptr<ChartWatcher> ChartWatcher::create(ChartWatchedWindow window, ChartWatcherConfiguration configuration,
                                                   EventSink sink, Dependencies dependencies) {
    // The watcher is always owned by a shared_ptr, which consider relies on for weak_from_this.
    return std::shared_ptr<ChartWatcher>(
        new ChartWatcher(std::move(window), std::move(configuration), std::move(sink), std::move(dependencies)));
}

ChartWatcher::ChartWatcher(ChartWatchedWindow window, ChartWatcherConfiguration configuration, EventSink sink,
                           Dependencies dependencies)
    : window_(std::move(window)),
      configuration_(std::move(configuration)),
      sink_(std::move(sink)),
      dependencies_(std::move(dependencies)),
      arbiter_(configuration_.platform, configuration_.openConfirmations, configuration_.changeConfirmations,
               configuration_.closeConfirmations) {}

double ChartWatcher::uptime() const { return dependencies_.visionQueue->clock()->uptime(); }

void ChartWatcher::consider(const std::shared_ptr<const PixelBuffer>& frame, double observedAt) {
    {
        std::lock_guard lock(lock_);
        // A frame is dropped while stopped or while a scan is still running, so frames never queue
        // up behind a slow scan.
        if (!running_ || inFlight_) return;
        const double interval = static_cast<double>(configuration_.scanIntervalMilliseconds) / 1000.0;
        // With a 500 ms interval, after a frame at 10.0 a frame at 10.3 is dropped and one at 10.5
        // is accepted. The negated comparison also drops a frame whose gap is negative or not a
        // number.
        if (lastSubmittedAt_ && !(interval <= observedAt - *lastSubmittedAt_)) return;
        inFlight_ = true;
        // inFlight_ is set before leaving the lock, so a concurrent consider sees the scan as
        // taken. A frame that then fails to convert still counts as the last submitted one.
        lastSubmittedAt_ = observedAt;
    }
    const double startedAt = uptime();
    std::optional<ChartWorkingFrame> working;
    try {
        if (!frame) throw HalvexNativeError::invalidPayload("The chart watcher was offered a frame without pixels.");
        // Conversion runs on the caller's thread. A null frame or a conversion failure goes
        // through the failure path, which also clears inFlight_.
        working = makeWorkingFrame(frame, workingMinDimension, workingMaxDimension,
                                                        workingShortDimension);
    } catch (const std::exception& error) {
        complete(halvexDetailedError(error), observedAt, (uptime() - startedAt) * 1000.0);
        return;
    }
    // The scan keeps the watcher only weakly: a watcher let go of meanwhile is not kept alive by it.
    std::weak_ptr<ChartWatcher> weakSelf = weak_from_this();
    // If the watcher is gone by the time the task runs, the task does nothing.
    dependencies_.visionQueue->async([weakSelf, working = std::move(*working), observedAt, startedAt] {
        if (const auto self = weakSelf.lock()) self->scan(working, observedAt, startedAt);
    });
}

void ChartWatcher::scan(const ChartWorkingFrame& frame, double observedAt, double startedAt) {
    ChartScanMemories memories;
    ChartPlatformPlan plan;
    {
        std::lock_guard lock(lock_);
        // The memories are copied under the lock and scanned outside it, so status calls are not
        // held up by a slow scan.
        memories = memories_;
        plan = arbiter_.plan();
    }
    ChartPlatformScan result;
    try {
        result = dependencies_.scanner->scan(frame, observedAt, plan, memories,
                                             window_.title.empty() ? std::nullopt : std::optional(window_.title));
    } catch (...) {
        // Any exception from the scanner, not only a std::exception, becomes a scan failure.
        complete(halvexDetailedError(std::current_exception()), observedAt, (uptime() - startedAt) * 1000.0);
        return;
    }
    {
        std::lock_guard lock(lock_);
        // The updated memories are kept only while running, so a scan that finishes after stop
        // cannot restore what stop cleared.
        if (running_) memories_ = std::move(memories);
    }
    complete(result, (uptime() - startedAt) * 1000.0);
}

void ChartWatcher::complete(const ChartPlatformScan& scan, double durationMilliseconds) {
    std::lock_guard lock(lock_);
    inFlight_ = false;
    // This wakes a stop() that is waiting for the in-flight scan, even when nothing more will be
    // reported.
    scanEnded_.notify_all();
    if (!running_) return;
    const auto observationOf = [](const std::optional<ChartClassification>& classification) {
        return classification ? std::optional<ChartTradeObservation>(classification->observation) : std::nullopt;
    };
    // A reader that did not run is passed to the arbiter as nullopt.
    ChartPlatformArbiter::Outcome outcome =
        arbiter_.ingest(observationOf(scan.tradingView), observationOf(scan.wealthCharts));
    const ChartTradeObservation& published = outcome.published;

    ++scansCompleted_;
    lastScanAt_ = published.observedAt;
    if (published.detected) {
        ++positiveScans_;
        lastMatchAt_ = published.observedAt;
    }
    lastScanDurationMilliseconds_ = durationMilliseconds;
    lastSelectionLog_ = selectionLogOf(scan, outcome.platform);
    // A successful scan clears any failure message an earlier scan left in the status.
    message_.reset();
    lastObservation_ = published;
    const ChartWatcherStatus status = makeStatusLocked();

    // A position transition emits the position event, then the status. The event's symbol comes
    // from the catalog, so a configured placeholder follows the platform that was read.
    if (outcome.transition) {
        previousReported_ = published;
        const std::string fallback = ChartPlatformCatalog::fallbackSymbol(configuration_.symbol, outcome.platform);
        sink_(ChartPositionEvent::fromObservation(outcome.transition->observation, outcome.transition->position,
                                                  fallback, outcome.platform, outcome.sideBasis));
        sink_(status);
    } else if (!previousReported_ || visiblyDiffers(*previousReported_, published) ||
               scansCompleted_ % statusRefreshScans == 0) {
        previousReported_ = published;
        sink_(status);
    }
}

void ChartWatcher::complete(const std::string& failure, double observedAt, double durationMilliseconds) {
    std::lock_guard lock(lock_);
    inFlight_ = false;
    scanEnded_.notify_all();
    if (!running_) return;
    ++ocrErrors_;
    lastScanAt_ = observedAt;
    lastScanDurationMilliseconds_ = durationMilliseconds;
    // Every failure counts as an OCR error whatever its cause, and its message stays in the status
    // until the next successful scan.
    message_ = failureMessagePrefix + failure;
    // The failure event goes out first, then the status that counts it; both are sent with the
    // lock held.
    sink_(ChartWatcherScanFailure{failure});
    sink_(makeStatusLocked());
}

// Callers hold lock_. The phase, counts and current position come from the arbiter's active
// debouncer, so they follow confirmed positions rather than the last raw reading.
ChartWatcherStatus ChartWatcher::makeStatusLocked() const {
    const ChartPositionDebouncer& debouncer = arbiter_.activeDebouncer();
    ChartWatcherStatus status;
    status.phase = debouncer.activePosition() ? ChartWatcherStatus::phaseTradeOpen : ChartWatcherStatus::phaseWatching;
    status.supported = true;
    status.sourceEligible = true;
    status.sourceId = window_.sourceId;
    status.sourceAppName = window_.appName;
    status.scanIntervalMilliseconds = configuration_.scanIntervalMilliseconds;
    status.openConfirmations = configuration_.openConfirmations;
    status.changeConfirmations = configuration_.changeConfirmations;
    status.closeConfirmations = configuration_.closeConfirmations;
    status.scansCompleted = scansCompleted_;
    status.positiveScans = positiveScans_;
    status.ocrErrors = ocrErrors_;
    status.consecutivePresent = debouncer.consecutivePresent();
    status.consecutiveAbsent = debouncer.consecutiveAbsent();
    status.heldAbsentScans = debouncer.heldAbsentScans();
    status.positionLineHeld = debouncer.positionLineHeld();
    status.viewportMoving = lastObservation_ && lastObservation_->viewportMoving();
    status.viewportShift = lastObservation_ ? lastObservation_->viewportShift : std::nullopt;
    status.positionOpen = debouncer.activePosition().has_value();
    status.currentPosition = debouncer.activePosition();
    status.lastScanAt = lastScanAt_;
    status.lastMatchAt = lastMatchAt_;
    status.lastScanDurationMilliseconds = lastScanDurationMilliseconds_;
    status.lastObservation = lastObservation_;
    status.message = message_;
    status.platform = configuration_.platform;
    status.resolvedPlatform = arbiter_.resolved();
    return status;
}

ChartWatcherStatus ChartWatcher::status() {
    std::lock_guard lock(lock_);
    return makeStatusLocked();
}

ChartWatcherDiagnostics ChartWatcher::diagnostics() {
    std::optional<ChartPlatform> resolved;
    {
        std::lock_guard lock(lock_);
        // The resolved platform is read under the lock, and the lock is released before status(),
        // which takes it again.
        resolved = arbiter_.resolved();
    }
    ChartWatcherDiagnostics diagnostics;
    diagnostics.detectorVersion = ChartPlatformCatalog::detectorVersion(configuration_.platform, resolved);
    diagnostics.status = status();
    diagnostics.requirements = ChartPlatformCatalog::requirements(configuration_.platform, resolved);
    diagnostics.limitations = ChartPlatformCatalog::limitations(configuration_.platform, resolved);
    return diagnostics;
}

std::vector<std::string> ChartWatcher::selectionLog() const {
    std::lock_guard lock(lock_);
    return lastSelectionLog_;
}

ChartWatcherStatus ChartWatcher::stop() {
    ChartWatcherStatus status;
    {
        std::lock_guard lock(lock_);
        // running_ is cleared first, so any scan that completes after this point reports nothing
        // and keeps no memories.
        running_ = false;
        const std::optional<ChartPlatform> resolved = arbiter_.resolved();
        arbiter_.reset();
        memories_ = ChartScanMemories{};
        message_ = stoppedMessage;
        status = makeStatusLocked();
        status.phase = ChartWatcherStatus::phaseStopped;
        status.resolvedPlatform = resolved;  // the platform it was reading, not the reset arbiter's
    }
    // The stopped status goes to the sink before the wait, so it is the last report even while a
    // scan is still running.
    sink_(status);
    // The wait is skipped when stop is called from the vision queue itself, because it would hold
    // up the queue that runs the scan.
    if (!dependencies_.visionQueue->isCurrent()) {
        std::unique_lock lock(lock_);
        // The wait is bounded by scanEndWait. On timeout stop returns anyway, and the scan, when
        // it ends, reports nothing.
        scanEnded_.wait_for(lock, scanEndWait, [this] { return !inFlight_; });
    }
    return status;
}

}  // namespace halvex
