/*
 * Runs the watcher stability probe. It validates the duration and watcher settings, decides
 * whether to start the watcher, installs a recorder for position events, then polls the host's
 * status until the deadline or a stop signal. It collects one sample each time the scan count
 * advances. Afterwards it reads the final status and recorded events, stops a watcher it started
 * itself, and hands everything to WatcherStabilityAnalysis.
 */
#include "helper/commands/WatcherStabilityCommand.h"

#include "core/chart/runtime/ChartPlatformCatalog.h"
#include "core/chart/stability/WatcherStabilityAnalysis.h"
#include "core/support/HalvexNativeError.h"
#include "helper/commands/ChartWatcherCommands.h"
#include "helper/protocol/ProtocolConstants.h"

namespace halvex::WatcherStabilityCommand {

namespace {

constexpr const char* durationRangeMessage = "durationSeconds must be between 5 and 900.";
constexpr const char* ineligibleSourceMessage =
    "The capturing source is not a TradingView or WealthCharts window, so the chart watcher cannot run against it.";
constexpr const char* notStartedMessage = "The chart watcher could not be started for this source.";
constexpr const char* sampleIntervalMessage =
    "sampleIntervalMilliseconds must be between 25 and 1000 and no larger than the scan interval.";
constexpr double shortestRunSeconds = 5;
constexpr double longestRunSeconds = 900;

// Any other phase counts as not running, so the probe starts a watcher itself.
bool isRunning(const ChartWatcherStatus& status) {
    return status.phase == ChartWatcherStatus::phaseWatching || status.phase == ChartWatcherStatus::phaseTradeOpen;
}

// The caller must first check that lastObservation is present. Rejection reasons keep the
// candidates' order, and candidates without a reason are skipped.
StabilityScanSample sampleOf(const ChartWatcherStatus& status) {
    const ChartTradeObservation& observation = *status.lastObservation;
    StabilityScanSample sample{observation.detected, observation.position, status.lastScanDurationMilliseconds, {}};
    for (const ChartOCRCandidate& candidate : observation.candidates) {
        if (candidate.rejectionReason) sample.rejectionReasons.push_back(*candidate.rejectionReason);
    }
    return sample;
}

// Keeps the recorder installed for the probe's lifetime and removes it on every way out.
class InstalledRecorder {
public:
    // hooks is held by reference, so it must outlive this object, as the caller's hooks do for the
    // whole of measure.
    explicit InstalledRecorder(const Hooks& hooks)
        : hooks_(hooks), recorder_(std::make_shared<WatcherStabilityRecorder>()) {
        hooks_.setRecorder(recorder_);
    }
    // The recorder is removed even when measure throws, so the event sink stops appending once the
    // probe is over.
    ~InstalledRecorder() { hooks_.setRecorder(nullptr); }
    InstalledRecorder(const InstalledRecorder&) = delete;
    InstalledRecorder& operator=(const InstalledRecorder&) = delete;

    const WatcherStabilityRecorder& recorder() const { return *recorder_; }

private:
    const Hooks& hooks_;
    std::shared_ptr<WatcherStabilityRecorder> recorder_;
};

}  // namespace

WatcherStabilityReport measure(ChartWatcherHost& watchers, CaptureEngine& engine, const Payload& payload,
                               const Hooks& hooks) {
    const double durationSeconds = payload.number("durationSeconds", 60);
    // The negated form also rejects NaN, because every comparison with NaN is false.
    if (!(durationSeconds >= shortestRunSeconds && durationSeconds <= longestRunSeconds)) {
        throw HalvexNativeError::invalidPayload(durationRangeMessage);
    }
    // The configuration is parsed even when the running watcher is kept, so invalid settings are
    // refused either way.
    const ChartWatcherConfiguration configuration = ChartWatcherCommands::configuration(payload);
    const bool restartWatcher = payload.boolean("restartWatcher", false);
    const ChartWatcherStatus opening = watchers.status(&engine);
    if (!opening.sourceEligible) throw HalvexNativeError::invalidPayload(ineligibleSourceMessage);
    const bool alreadyRunning = isRunning(opening);
    // With restartWatcher on a running watcher, start replaces that watcher with one using the
    // payload's configuration.
    const bool probeStarts = !alreadyRunning || restartWatcher;

    // Installed before any start, so position events from a newly started watcher are recorded
    // from its first scan.
    const InstalledRecorder installed(hooks);
    ChartWatcherStatus baseline = opening;
    if (probeStarts) {
        baseline = watchers.start(engine, configuration);
        if (baseline.phase == ChartWatcherStatus::phaseUnsupported) {
            // start answers unsupported, for example when there is no factory. Its message is
            // passed on, or the generic one if it has none.
            throw HalvexNativeError::invalidPayload(baseline.message.value_or(notStartedMessage));
        }
    }
    // The counts come from the baseline, meaning the kept watcher's real settings, while the
    // symbol always comes from the payload.
    const StabilityConfigurationReport configurationReport{
        baseline.scanIntervalMilliseconds, baseline.openConfirmations, baseline.changeConfirmations,
        baseline.closeConfirmations,       configuration.symbol,       rawValue(baseline.platform)};
    // The default sample interval is a fifth of the scan interval, so 750 ms gives 150 ms; below
    // 250 ms it is 50 ms.
    const std::int64_t defaultInterval =
        baseline.scanIntervalMilliseconds < 250 ? 50 : baseline.scanIntervalMilliseconds / 5;
    const std::int64_t sampleInterval = roundedIntegerInRange(
        payload.number("sampleIntervalMilliseconds", static_cast<double>(defaultInterval)), 25, 1000,
        sampleIntervalMessage);
    // Sampling must be at least as frequent as scanning: with a 500 ms scan interval, a 600 ms
    // sample interval is refused.
    if (sampleInterval > baseline.scanIntervalMilliseconds) {
        throw HalvexNativeError::invalidPayload(sampleIntervalMessage);
    }

    // The count starts from the baseline, so only scans finished after the probe began produce
    // samples.
    std::int64_t lastScans = baseline.scansCompleted;
    const double startedAt = hooks.now();
    const double deadline = startedAt + durationSeconds;
    std::vector<StabilityScanSample> samples;
    while (hooks.now() < deadline) {
        // A stop signal ends the run early; the report is still built, with the earlier end time.
        if (!hooks.pause(std::chrono::milliseconds(sampleInterval))) break;
        const ChartWatcherStatus status = watchers.status(&engine);
        if (status.scansCompleted > lastScans) {
            // However many scans ended since the last sample, only the latest can be seen.
            if (status.lastObservation) samples.push_back(sampleOf(status));
            lastScans = status.scansCompleted;
        }
    }
    const double endedAt = hooks.now();
    const ChartWatcherStatus final = watchers.status(&engine);
    std::vector<ChartPositionEvent> events = installed.recorder().events();
    // Only a watcher the probe started is stopped; one that was already running keeps running.
    if (probeStarts) watchers.stop(&engine);

    StabilityRun run;
    run.helperVersion = protocol::helperVersion;
    run.detectorVersion = ChartPlatformCatalog::detectorVersion(ChartPlatform::tradingview);
    run.opening = baseline;
    run.final = final;
    run.configuration = configurationReport;
    run.samples = std::move(samples);
    run.events = std::move(events);
    run.startedAt = startedAt;
    run.endedAt = endedAt;
    run.requestedDurationSeconds = durationSeconds;
    run.sampleIntervalMilliseconds = sampleInterval;
    run.watcherStartedByProbe = probeStarts;
    run.watcherStoppedByProbe = probeStarts;
    // A restarted watcher counts as started by the probe, not as already running.
    run.watcherWasAlreadyRunning = alreadyRunning && !restartWatcher;
    return WatcherStabilityAnalysis::makeStabilityReport(run);
}

}  // namespace halvex::WatcherStabilityCommand
