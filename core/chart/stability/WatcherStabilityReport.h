#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chart/records/ChartPnLUnit.h"

namespace halvex {

// What a stability probe measured of the chart watcher over one run, and the records it is made
// of. Each has its JSON form here (absent optionals omitted, every other key required on decoding).

// The watcher settings the run measured.
struct StabilityConfigurationReport {
    std::int64_t scanIntervalMilliseconds = 0;
    std::int64_t openConfirmations = 0;
    std::int64_t changeConfirmations = 0;
    std::int64_t closeConfirmations = 0;
    std::string symbol;
    std::string platform;  // the setting's raw value

    bool operator==(const StabilityConfigurationReport&) const = default;
};

struct StabilityScanCounts {
    std::int64_t completed = 0;
    std::int64_t positive = 0;
    std::int64_t negative = 0;
    double hitRate = 0;
    std::int64_t ocrErrors = 0;
    std::int64_t unobserved = 0;  // scans that finished between two samples

    bool operator==(const StabilityScanCounts&) const = default;
};

// Scan durations seen in the samples; the four figures are absent when none carried one.
struct StabilityDurationSummary {
    std::int64_t samples = 0;
    std::optional<double> minimumMilliseconds;
    std::optional<double> medianMilliseconds;
    std::optional<double> maximumMilliseconds;
    std::optional<double> meanMilliseconds;

    bool operator==(const StabilityDurationSummary&) const = default;
};

// `count` runs were exactly `length` samples long.
struct StabilityRunBucket {
    std::int64_t length = 0;
    std::int64_t count = 0;

    bool operator==(const StabilityRunBucket&) const = default;
};

struct StabilityRunSummary {
    std::int64_t runs = 0;
    std::int64_t longest = 0;
    std::int64_t trailing = 0;  // the run still going when sampling stopped, else 0
    std::vector<StabilityRunBucket> histogram;  // ascending by length
    std::optional<std::int64_t> atOrOverCloseConfirmations;  // absent runs only

    bool operator==(const StabilityRunSummary&) const = default;
};

// One position event of the run, as the watcher emitted it.
struct StabilityTransition {
    double occurredAt = 0;
    double position = 0;
    std::string symbol;
    std::optional<std::string> detectedSymbol;
    std::optional<double> pnl;
    std::optional<ChartPnLUnit> currency;
    double confidence = 0;

    bool operator==(const StabilityTransition&) const = default;
};

// How often a rejection rule fired: over all candidates, and in how many sampled scans.
struct StabilityRejectionCount {
    std::string rule;
    std::int64_t candidates = 0;
    std::int64_t scans = 0;
    std::optional<std::string> explanation;

    bool operator==(const StabilityRejectionCount&) const = default;
};

// The phantom-transition verdict; a check that does not apply always passes.
struct StabilityTransitionCheck {
    bool applicable = false;
    bool passed = true;
    std::string reason;

    bool operator==(const StabilityTransitionCheck&) const = default;
};

struct WatcherStabilityReport {
    std::string helperVersion;
    std::string detectorVersion;
    std::optional<std::string> sourceId;
    std::optional<std::string> sourceAppName;
    double startedAt = 0;
    double endedAt = 0;
    double requestedDurationSeconds = 0;
    double elapsedSeconds = 0;
    std::int64_t sampleIntervalMilliseconds = 0;
    bool watcherStartedByProbe = false;
    bool watcherStoppedByProbe = false;
    StabilityConfigurationReport configuration;
    StabilityScanCounts scans;
    StabilityDurationSummary scanDuration;
    std::int64_t transitionCount = 0;
    std::vector<double> positionSequence;
    std::vector<StabilityTransition> transitions;
    StabilityRunSummary absentRuns;
    StabilityRunSummary presentRuns;
    std::vector<double> observedPositions;  // distinct, ascending
    bool positionOpenAtEnd = false;
    std::optional<double> currentPositionAtEnd;
    std::vector<StabilityRejectionCount> rejections;
    StabilityTransitionCheck transitionCheck;
    std::vector<std::string> notes;

    bool operator==(const WatcherStabilityReport&) const = default;
};

nlohmann::json toJSON(const StabilityConfigurationReport& report);
nlohmann::json toJSON(const StabilityScanCounts& counts);
nlohmann::json toJSON(const StabilityDurationSummary& summary);
nlohmann::json toJSON(const StabilityRunBucket& bucket);
nlohmann::json toJSON(const StabilityRunSummary& summary);
nlohmann::json toJSON(const StabilityTransition& transition);
nlohmann::json toJSON(const StabilityRejectionCount& count);
nlohmann::json toJSON(const StabilityTransitionCheck& check);
nlohmann::json toJSON(const WatcherStabilityReport& report);
// Throws nlohmann::json::exception on a missing required key or a wrong type.
WatcherStabilityReport watcherStabilityReportFromJSON(const nlohmann::json& json);

}  // namespace halvex
