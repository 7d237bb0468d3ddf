#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/chart/records/ChartPositionEvent.h"
#include "core/chart/records/ChartWatcherStatus.h"
#include "core/chart/stability/StabilityScanSample.h"
#include "core/chart/stability/WatcherStabilityReport.h"

namespace halvex {

// Everything one stability run gathered, from which its report is made.
struct StabilityRun {
    std::string helperVersion;
    std::string detectorVersion;
    ChartWatcherStatus opening;  // the status the run's counters are measured from
    ChartWatcherStatus final;
    StabilityConfigurationReport configuration;
    std::vector<StabilityScanSample> samples;
    std::vector<ChartPositionEvent> events;
    double startedAt = 0;
    double endedAt = 0;
    double requestedDurationSeconds = 0;
    std::int64_t sampleIntervalMilliseconds = 0;
    bool watcherStartedByProbe = false;
    bool watcherStoppedByProbe = false;
    bool watcherWasAlreadyRunning = false;

    bool operator==(const StabilityRun&) const = default;
};

// The stability probe's arithmetic: counts, durations, run lengths, rejections, and whether the
// watcher produced phantom transitions while one position stayed open. Pure functions.
namespace WatcherStabilityAnalysis {

// The lengths of the maximal runs of `value` in `values`, in order.
std::vector<std::int64_t> runLengths(bool value, const std::vector<bool>& values);
// One bucket per distinct run length with its number of runs, ascending by length.
std::vector<StabilityRunBucket> histogram(const std::vector<std::int64_t>& runLengths);
// Whether the run can tell a phantom transition from a real one, and if so whether there was one.
StabilityTransitionCheck transitionCheck(const std::vector<StabilityScanSample>& samples,
                                         const std::vector<double>& observedPositions, std::int64_t transitionCount);
// A number for a message: an integral value as a plain integer, any other one as with "%g".
std::string trimmed(double value);

WatcherStabilityReport makeStabilityReport(const StabilityRun& run);

}  // namespace WatcherStabilityAnalysis
}  // namespace halvex
