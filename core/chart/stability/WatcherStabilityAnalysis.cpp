/*
 * Turns a StabilityRun into a WatcherStabilityReport. Scan counters are the difference between the
 * final and opening watcher status, clamped at zero. Durations, run lengths, observed positions
 * and rejection tallies come from the sampled scans, and transitions come from the run's events.
 * transitionCheck judges a transition count only when a single unchanged position was visible near
 * both ends of the samples. Notes are appended in a fixed order: the observe-only note first, then
 * each conditional note.
 */
#include "core/chart/stability/WatcherStabilityAnalysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/chart/records/ChartRejectionRule.h"

namespace halvex::WatcherStabilityAnalysis {

namespace {

constexpr const char* observedOnlyNote =
    "The probe only observed the window. No order was placed, modified or cancelled, no recording was started or "
    "stopped and no trade was marked.";
constexpr const char* alreadyRunningNote =
    "Measured the chart watcher that was already running; its counters were sampled as deltas rather than reset, and "
    "its debouncer state carried in from before the run.";
// Both placeholders are filled in order: the unobserved count, then the completed count.
constexpr const char* unobservedNote =
    "{} of {} scans finished between two samples, so they are missing from the run-length and rejection tables. Lower "
    "sampleIntervalMilliseconds to close the gap.";
constexpr const char* ocrErrorsNote = "{} scans failed before producing an observation.";
constexpr const char* closingRunsNote =
    "{} absent run(s) reached closeConfirmations={}; each one is a close the debouncer fires when a position is open "
    "at the time.";
constexpr const char* trailingRunNote =
    "The final run was still in progress when sampling stopped, so its length is a lower bound.";

constexpr const char* noScansReason = "No scans completed during the run.";
constexpr const char* tooFewDetectionsReason =
    "No position was detected for long enough to hold steady, so the transition check needs a real open trade to "
    "mean anything. Hit rate, scan timing and rejection counts above are still measured.";
constexpr const char* severalPositionsReason =
    "The detector read more than one distinct signed position ({}), so a real change of position cannot be told "
    "apart from a phantom one.";
constexpr const char* noSizeReason =
    "The detector saw a position but could not read its size, so a real change of position cannot be told apart "
    "from a phantom one.";
constexpr const char* notThroughoutReason =
    "The position was not visible in both the first and last quarter of the run, so it cannot be assumed to have "
    "been open throughout.";
constexpr const char* phantomReason =
    "Position {} was read in both the first and last quarter of the run and never changed, but the watcher emitted "
    "{} transitions. Everything past the first one is a phantom clip.";
constexpr const char* steadyReason =
    "Position {} was read in both the first and last quarter of the run and never changed; the watcher emitted {} "
    "transition(s).";

// A final counter below the opening one yields 0 rather than a negative count.
std::int64_t difference(std::int64_t later, std::int64_t earlier) { return std::max<std::int64_t>(0, later - earlier); }

// Only samples that carry a duration count. With none, summary.samples is 0 and the four optionals
// stay empty.
StabilityDurationSummary durations(const std::vector<StabilityScanSample>& samples) {
    std::vector<double> values;
    for (const StabilityScanSample& sample : samples) {
        if (sample.durationMilliseconds) values.push_back(*sample.durationMilliseconds);
    }
    StabilityDurationSummary summary;
    summary.samples = static_cast<std::int64_t>(values.size());
    if (values.empty()) return summary;
    std::sort(values.begin(), values.end());
    const std::size_t count = values.size();
    summary.minimumMilliseconds = values.front();
    summary.maximumMilliseconds = values.back();
    double sum = 0;
    for (const double value : values) sum += value;
    summary.meanMilliseconds = sum / static_cast<double>(count);
    // Even counts average the two middle values: 80, 90, 100, 120 gives (90 + 100) / 2 = 95.
    summary.medianMilliseconds =
        count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
    return summary;
}

// Presence true, false, true, true with value true gives runs {1, 2}, longest 2 and trailing 2.
// With value false it gives runs {1}, longest 1 and trailing 0.
StabilityRunSummary runSummary(bool value, const std::vector<bool>& presence) {
    const std::vector<std::int64_t> runs = runLengths(value, presence);
    StabilityRunSummary summary;
    summary.runs = static_cast<std::int64_t>(runs.size());
    summary.longest = runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
    // When the last element equals `value`, runLengths ended inside a run, so runs is non-empty
    // and its last entry is that run.
    summary.trailing = !presence.empty() && presence.back() == value ? runs.back() : 0;
    summary.histogram = histogram(runs);
    return summary;
}

// The set removes duplicates and sorts ascending. Undetected samples and samples without a size
// are skipped.
std::vector<double> observedPositions(const std::vector<StabilityScanSample>& samples) {
    std::set<double> positions;
    for (const StabilityScanSample& sample : samples) {
        // Six decimals: a size read as 1.0000004 one scan and 0.9999996 the next is one position.
        if (sample.detected && sample.position) positions.insert(std::round(*sample.position * 1e6) / 1e6);
    }
    return {positions.begin(), positions.end()};
}

// candidates counts every occurrence of a reason. scans counts each scan once per rule, through
// inThisScan. For scans {low-confidence, low-confidence} and {order-toast, low-confidence},
// low-confidence gets 3 candidates over 2 scans and order-toast gets 1 over 1.
std::vector<StabilityRejectionCount> rejections(const std::vector<StabilityScanSample>& samples) {
    std::map<std::string, StabilityRejectionCount> byRule;
    for (const StabilityScanSample& sample : samples) {
        std::set<std::string> inThisScan;
        for (const std::string& reason : sample.rejectionReasons) {
            StabilityRejectionCount& count = byRule[reason];
            count.rule = reason;
            ++count.candidates;
            if (inThisScan.insert(reason).second) ++count.scans;
        }
    }
    std::vector<StabilityRejectionCount> counts;
    for (auto& [rule, count] : byRule) {
        // Only rules that parseChartRejectionRule recognises get an explanation. Others keep an
        // empty one.
        if (const auto known = parseChartRejectionRule(rule)) count.explanation = explanation(*known);
        counts.push_back(std::move(count));
    }
    // Most candidates first; the map already ordered equal counts by rule.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.candidates > b.candidates; });
    return counts;
}

}  // namespace

// Each element different from `value` closes the current run. The run still open after the loop is
// pushed last, so a run that reaches the end is not lost.
std::vector<std::int64_t> runLengths(bool value, const std::vector<bool>& values) {
    std::vector<std::int64_t> runs;
    std::int64_t current = 0;
    for (const bool element : values) {
        if (element == value) {
            ++current;
        } else if (current > 0) {
            runs.push_back(current);
            current = 0;
        }
    }
    if (current > 0) runs.push_back(current);
    return runs;
}

// The map keys the counts by length, so the buckets come out ascending: {2, 1, 2, 5} gives {1,1},
// {2,2}, {5,1}.
std::vector<StabilityRunBucket> histogram(const std::vector<std::int64_t>& lengths) {
    std::map<std::int64_t, std::int64_t> counts;
    for (const std::int64_t length : lengths) ++counts[length];
    std::vector<StabilityRunBucket> buckets;
    for (const auto& [length, count] : counts) buckets.push_back({length, count});
    return buckets;
}

std::string trimmed(double value) {
    // Below 9e15 in magnitude an integral double converts to int64 exactly, so large whole numbers
    // print in full instead of as "1.23457e+06". 1e20 fails the bound and prints as "1e+20". A
    // non-integral value such as 0.1234567 prints to six significant digits, "0.123457".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9e15) {
        return fmt::format("{}", static_cast<std::int64_t>(value));
    }
    return fmt::format("{:g}", value);
}

// Returns {applicable, passed, reason}. Every case that cannot be judged returns applicable false
// with passed true. The checks run in a fixed order: no scans, fewer than two detections, several
// positions, no readable size, not visible throughout.
StabilityTransitionCheck transitionCheck(const std::vector<StabilityScanSample>& samples,
                                         const std::vector<double>& positions, std::int64_t transitionCount) {
    const auto n = static_cast<std::int64_t>(samples.size());
    if (n == 0) return {false, true, noScansReason};
    std::vector<std::int64_t> present;
    for (std::int64_t index = 0; index < n; ++index) {
        if (samples[static_cast<std::size_t>(index)].detected) present.push_back(index);
    }
    if (present.size() < 2) return {false, true, tooFewDetectionsReason};
    if (positions.size() >= 2) {
        std::string list;
        // Positions are listed ascending, as observedPositions sorted them, joined with ", ", for
        // example "-1, 2".
        for (const double position : positions) list += (list.empty() ? "" : ", ") + trimmed(position);
        return {false, true, fmt::format(severalPositionsReason, list)};
    }
    if (positions.empty()) return {false, true, noSizeReason};

    // For n = 8, quarter is 2: the first detection must be at index 0 or 1, and the last at index
    // 6 or 7. For n of 3 or less, quarter is 1, so the first and last samples must both be
    // detections.
    const std::int64_t quarter = n > 3 ? n / 4 : 1;
    if (present.front() >= quarter || present.back() < n - quarter) return {false, true, notThroughoutReason};
    const std::string position = trimmed(positions.front());
    // With one steady position, a second transition cannot be a real change, so any count above
    // one fails. Zero or one passes.
    if (transitionCount > 1) return {true, false, fmt::format(phantomReason, position, transitionCount)};
    return {true, true, fmt::format(steadyReason, position, transitionCount)};
}

WatcherStabilityReport makeStabilityReport(const StabilityRun& run) {
    WatcherStabilityReport report;
    report.helperVersion = run.helperVersion;
    report.detectorVersion = run.detectorVersion;
    // The source fields prefer the final status and fall back to the opening one when the final
    // optional is empty.
    report.sourceId = run.final.sourceId ? run.final.sourceId : run.opening.sourceId;
    report.sourceAppName = run.final.sourceAppName ? run.final.sourceAppName : run.opening.sourceAppName;
    report.startedAt = run.startedAt;
    report.endedAt = run.endedAt;
    report.requestedDurationSeconds = run.requestedDurationSeconds;
    report.elapsedSeconds = run.endedAt - run.startedAt;
    report.sampleIntervalMilliseconds = run.sampleIntervalMilliseconds;
    report.watcherStartedByProbe = run.watcherStartedByProbe;
    report.watcherStoppedByProbe = run.watcherStoppedByProbe;
    report.configuration = run.configuration;

    StabilityScanCounts& scans = report.scans;
    scans.completed = difference(run.final.scansCompleted, run.opening.scansCompleted);
    scans.positive = difference(run.final.positiveScans, run.opening.positiveScans);
    // Negative is derived from the other two deltas, not read from a counter.
    scans.negative = difference(scans.completed, scans.positive);
    scans.hitRate = scans.completed > 0 ? static_cast<double>(scans.positive) / static_cast<double>(scans.completed) : 0;
    scans.ocrErrors = difference(run.final.ocrErrors, run.opening.ocrErrors);
    // Scans that finished but were never sampled: 9 completed against 6 samples gives 3.
    scans.unobserved = difference(scans.completed, static_cast<std::int64_t>(run.samples.size()));
    report.scanDuration = durations(run.samples);

    std::vector<bool> presence;
    for (const StabilityScanSample& sample : run.samples) presence.push_back(sample.detected);
    report.absentRuns = runSummary(false, presence);
    report.presentRuns = runSummary(true, presence);
    // With closeConfirmations 4, absent runs of 4, 3 and 6 give 2.
    std::int64_t closingRuns = 0;
    for (const std::int64_t length : runLengths(false, presence)) {
        if (length >= run.configuration.closeConfirmations) ++closingRuns;
    }
    // Only absentRuns gets this field. presentRuns leaves it empty, so presentRuns' JSON omits the
    // key.
    report.absentRuns.atOrOverCloseConfirmations = closingRuns;

    report.observedPositions = observedPositions(run.samples);
    report.positionOpenAtEnd = run.final.positionOpen;
    report.currentPositionAtEnd = run.final.currentPosition;
    report.rejections = rejections(run.samples);

    // The transition count is the number of events, and each event's position is appended to the
    // sequence in event order.
    report.transitionCount = static_cast<std::int64_t>(run.events.size());
    for (const ChartPositionEvent& event : run.events) {
        report.positionSequence.push_back(event.position);
        report.transitions.push_back({event.occurredAt, event.position, event.symbol, event.detectedSymbol, event.pnl,
                                      event.currency, event.confidence});
    }
    // The check receives the positions rounded to six decimals, so tiny read jitter does not count
    // as several positions.
    report.transitionCheck = transitionCheck(run.samples, report.observedPositions, report.transitionCount);

    report.notes.emplace_back(observedOnlyNote);
    if (run.watcherWasAlreadyRunning) report.notes.emplace_back(alreadyRunningNote);
    if (scans.unobserved > 0) report.notes.push_back(fmt::format(unobservedNote, scans.unobserved, scans.completed));
    if (scans.ocrErrors > 0) report.notes.push_back(fmt::format(ocrErrorsNote, scans.ocrErrors));
    if (closingRuns > 0) {
        report.notes.push_back(fmt::format(closingRunsNote, closingRuns, run.configuration.closeConfirmations));
    }
    // Whenever there is at least one sample, the last sample ends either a present run or an
    // absent run, so this note appears for every non-empty run.
    if (report.absentRuns.trailing > 0 || report.presentRuns.trailing > 0) report.notes.emplace_back(trailingRunNote);
    return report;
}

}  // namespace halvex::WatcherStabilityAnalysis
