/*
 * Tests the stability analysis and report building with hand-made samples. seen and unseen build
 * single samples, seenBetween builds a block of detections, and run wraps samples in a
 * StabilityRun. In that run the final counters exceed the opening ones by exactly the number of
 * samples and detections, so unobserved stays zero unless a test adds scans. The tests cover run
 * lengths and histograms, every branch of the transition check, number formatting, an empty run,
 * the full report fields and notes, counting of close-length absent runs, and a JSON round trip.
 */
#include "core/chart/stability/WatcherStabilityAnalysis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace halvex::WatcherStabilityAnalysis {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A detection with a size, an optional duration and no rejection reasons.
StabilityScanSample seen(double position, std::optional<double> duration = std::nullopt) {
    return {true, position, duration, {}};
}
// A scan with no detection, size or duration, carrying only the given rejection reasons.
StabilityScanSample unseen(std::vector<std::string> reasons = {}) { return {false, std::nullopt, std::nullopt, reasons}; }

// `count` samples, those at [first, last] seeing `position`.
std::vector<StabilityScanSample> seenBetween(int count, int first, int last, double position = 1) {
    std::vector<StabilityScanSample> samples;
    for (int index = 0; index < count; ++index) {
        samples.push_back(index >= first && index <= last ? seen(position) : unseen());
    }
    return samples;
}

// The opening status is 10 completed and 4 positive. Deltas therefore equal the sample count and
// the detections, closeConfirmations is 4 and elapsed time is 60.5 seconds.
StabilityRun run(std::vector<StabilityScanSample> samples) {
    StabilityRun r;
    r.helperVersion = "0.3.0";
    r.detectorVersion = "tradingview-position-label-v2";
    r.opening.scansCompleted = 10;
    r.opening.positiveScans = 4;
    r.opening.sourceId = "window:7";
    r.final.scansCompleted = 10 + static_cast<std::int64_t>(samples.size());
    r.final.positiveScans = 4 + std::count_if(samples.begin(), samples.end(), [](const auto& s) { return s.detected; });
    r.configuration.closeConfirmations = 4;
    r.samples = std::move(samples);
    r.startedAt = 100;
    r.endedAt = 160.5;
    r.requestedDurationSeconds = 60;
    r.sampleIntervalMilliseconds = 150;
    return r;
}

TEST(WatcherStabilityAnalysis, RunLengthsAndTheirHistogram) {
    const std::vector<bool> presence{true, false, true, true};
    EXPECT_THAT(runLengths(true, presence), ElementsAre(1, 2));
    EXPECT_THAT(runLengths(false, presence), ElementsAre(1));
    EXPECT_TRUE(runLengths(true, {}).empty());
    EXPECT_EQ(histogram({2, 1, 2, 5}),
              (std::vector<StabilityRunBucket>{{1, 1}, {2, 2}, {5, 1}}));

    const WatcherStabilityReport report = makeStabilityReport(run({seen(1), unseen(), seen(1), seen(1)}));
    // Present runs: 2 runs, longest 2, trailing 2, and atOrOverCloseConfirmations unset. Absent
    // runs: 1 run, trailing 0, and the close count set to 0, because only absent runs fill it.
    EXPECT_EQ(report.presentRuns, (StabilityRunSummary{2, 2, 2, {{1, 1}, {2, 1}}, std::nullopt}));
    EXPECT_EQ(report.absentRuns, (StabilityRunSummary{1, 1, 0, {{1, 1}}, 0}));
}

TEST(WatcherStabilityAnalysis, TheTransitionCheckAppliesOnlyToOneSteadyPositionSeenThroughout) {
    struct Case {
        const char* name;
        std::vector<StabilityScanSample> samples;
        std::vector<double> positions;
        std::int64_t transitions;
        bool applicable;
        bool passed;
        const char* reasonPart;
    };
    // Traced through transitionCheck: "one detection" has a single present index. "two sizes"
    // passes two positions. "no size read" has two detections but no positions. With n = 8 and
    // quarter 2, "seen late" starts at index 2, which is not below 2. "gone early" ends at index
    // 5, which is below 6. "steady" (1..6) passes with one transition and "phantoms" fails with
    // three. "short run" has n = 2 and quarter 1, and prints 1.5 unchanged.
    const Case cases[] = {
        {"no scans", {}, {}, 0, false, true, "No scans completed during the run."},
        {"one detection", seenBetween(6, 2, 2), {1}, 1, false, true, "No position was detected for long enough"},
        {"two sizes", seenBetween(6, 0, 5), {-1, 2}, 1, false, true, "distinct signed position (-1, 2), so"},
        {"no size read", {seen(1), seen(1)}, {}, 0, false, true, "could not read its size"},
        {"seen late", seenBetween(8, 2, 7), {1}, 1, false, true, "not visible in both the first and last quarter"},
        {"gone early", seenBetween(8, 0, 5), {1}, 1, false, true, "not visible in both the first and last quarter"},
        {"steady", seenBetween(8, 1, 6), {1}, 1, true, true, "never changed; the watcher emitted 1 transition(s)."},
        {"phantoms", seenBetween(8, 1, 6, 2), {2}, 3, true, false,
         "Position 2 was read in both the first and last quarter of the run and never changed, but the watcher "
         "emitted 3 transitions. Everything past the first one is a phantom clip."},
        {"short run", {seen(1.5), seen(1.5)}, {1.5}, 0, true, true, "Position 1.5 was read"},
    };
    // Each case name is streamed into its failure messages, so a failure shows which case broke.
    for (const Case& c : cases) {
        const StabilityTransitionCheck check = transitionCheck(c.samples, c.positions, c.transitions);
        EXPECT_EQ(check.applicable, c.applicable) << c.name;
        EXPECT_EQ(check.passed, c.passed) << c.name;
        EXPECT_THAT(check.reason, HasSubstr(c.reasonPart)) << c.name;
    }
}

TEST(WatcherStabilityAnalysis, NumbersInMessages) {
    // Integers take the int64 path. 0.1234567 is cut to six significant digits, and 1e20 exceeds
    // the integer bound, so it uses the "%g" form.
    const std::pair<double, const char*> cases[] = {{2, "2"}, {-1, "-1"}, {1.5, "1.5"}, {0.1234567, "0.123457"},
                                                    {1e20, "1e+20"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(trimmed(value), text) << value;
}

TEST(WatcherStabilityAnalysis, ARunWithoutScansReportsZerosAndNoDurations) {
    StabilityRun empty = run({});
    const WatcherStabilityReport report = makeStabilityReport(empty);
    EXPECT_EQ(report.scans, StabilityScanCounts{});
    // With zero completed scans the hit rate falls back to 0 instead of dividing by zero.
    EXPECT_EQ(report.scanDuration, StabilityDurationSummary{});
    EXPECT_TRUE(report.presentRuns.histogram.empty());
    EXPECT_EQ(report.transitionCheck, (StabilityTransitionCheck{false, true, "No scans completed during the run."}));
    // No samples means no trailing run and no unobserved scans, so only the observe-only note is
    // left.
    EXPECT_THAT(report.notes, ElementsAre(HasSubstr("The probe only observed the window.")));
    const nlohmann::json duration = toJSON(report.scanDuration);
    // Empty duration optionals are omitted, so only "samples" is written.
    EXPECT_EQ(duration, (nlohmann::json{{"samples", 0}}));
}

TEST(WatcherStabilityAnalysis, CountsDurationsPositionsAndRejectionsOfTheSamples) {
    // 1.0000004 and 0.9999996 both round to 1 at six decimals. The durations sort to 80, 90, 100,
    // 120, giving min 80, median 95, max 120 and mean 97.5.
    std::vector<StabilityScanSample> samples{
        seen(1.0000004, 120), seen(0.9999996, 80), unseen({"low-confidence", "low-confidence"}),
        unseen({"order-toast", "low-confidence"}), seen(1, 100), seen(1, 90)};
    StabilityRun r = run(samples);
    // Completed becomes 6 + 3 = 9 against 6 samples, so 3 scans are unobserved.
    r.final.scansCompleted += 3;  // three scans were not sampled
    r.final.ocrErrors = 2;
    r.final.positionOpen = true;
    r.final.currentPosition = 1;
    // The final status has no sourceId, so it comes from the opening status, while sourceAppName
    // comes from the final one.
    r.final.sourceAppName = "Chromium";
    r.watcherWasAlreadyRunning = true;
    ChartPositionEvent entry;
    entry.symbol = "ES";
    entry.position = 1;
    entry.occurredAt = 120;
    entry.confidence = 0.9;
    r.events = {entry};
    const WatcherStabilityReport report = makeStabilityReport(r);

    // Completed 9, positive 4, negative 5, hit rate 4/9, 2 OCR errors and 3 unobserved.
    EXPECT_EQ(report.scans, (StabilityScanCounts{9, 4, 5, 4.0 / 9.0, 2, 3}));
    EXPECT_EQ(report.scanDuration, (StabilityDurationSummary{4, 80.0, 95.0, 120.0, 97.5}));
    EXPECT_THAT(report.observedPositions, ElementsAre(1.0));
    EXPECT_EQ(report.sourceId, "window:7");
    EXPECT_EQ(report.sourceAppName, "Chromium");
    EXPECT_EQ(report.elapsedSeconds, 60.5);
    EXPECT_TRUE(report.positionOpenAtEnd);
    EXPECT_EQ(report.currentPositionAtEnd, 1);
    EXPECT_THAT(report.positionSequence, ElementsAre(1.0));
    ASSERT_EQ(report.transitions.size(), 1u);
    // Fields left unset on the event stay empty in the transition.
    EXPECT_EQ(report.transitions[0], (StabilityTransition{120, 1, "ES", std::nullopt, std::nullopt, std::nullopt, 0.9}));

    // Most candidates first; "low-confidence" rejected three texts over two scans.
    ASSERT_EQ(report.rejections.size(), 2u);
    EXPECT_EQ(report.rejections[0].rule, "low-confidence");
    EXPECT_EQ(report.rejections[0].candidates, 3);
    EXPECT_EQ(report.rejections[0].scans, 2);
    EXPECT_TRUE(report.rejections[0].explanation.has_value());
    EXPECT_EQ(report.rejections[1].rule, "order-toast");

    // The longest absent run is 2, below closeConfirmations 4, so there is no closing-runs note.
    // The last sample is a detection, so the trailing note appears.
    EXPECT_THAT(report.notes,
                ElementsAre(HasSubstr("The probe only observed the window."),
                            HasSubstr("Measured the chart watcher that was already running;"),
                            "3 of 9 scans finished between two samples, so they are missing from the run-length and "
                            "rejection tables. Lower sampleIntervalMilliseconds to close the gap.",
                            "2 scans failed before producing an observation.",
                            "The final run was still in progress when sampling stopped, so its length is a lower "
                            "bound."));
}

TEST(WatcherStabilityAnalysis, AbsentRunsAsLongAsACloseAreCountedAndNamed) {
    std::vector<StabilityScanSample> samples;
    for (const int absent : {4, 3, 6}) {
        samples.push_back(seen(1));
        for (int i = 0; i < absent; ++i) samples.push_back(unseen());
    }
    samples.push_back(seen(1));
    const WatcherStabilityReport report = makeStabilityReport(run(samples));
    // Absent runs of 4, 3 and 6 against closeConfirmations 4: only 4 and 6 count.
    EXPECT_EQ(report.absentRuns.atOrOverCloseConfirmations, 2);
    EXPECT_THAT(report.notes, ::testing::Contains("2 absent run(s) reached closeConfirmations=4; each one is a close "
                                                  "the debouncer fires when a position is open at the time."));
}

TEST(WatcherStabilityAnalysis, TheReportSurvivesItsJSONForm) {
    std::vector<StabilityScanSample> samples{seen(-2, 50), unseen({"stop-order"}), seen(-2, 70)};
    StabilityRun r = run(samples);
    ChartPositionEvent event;
    event.symbol = "NQ";
    event.position = -2;
    event.pnl = -12.5;
    event.currency = ChartPnLUnit::usd;
    event.detectedSymbol = "NQZ4";
    r.events = {event};
    const WatcherStabilityReport report = makeStabilityReport(r);
    const nlohmann::json json = toJSON(report);
    EXPECT_EQ(watcherStabilityReportFromJSON(json), report);
    // Empty optionals are omitted from the JSON. Absent runs write their close count even when it
    // is 0.
    EXPECT_FALSE(json.contains("currentPositionAtEnd"));
    EXPECT_FALSE(json["presentRuns"].contains("atOrOverCloseConfirmations"));
    EXPECT_EQ(json["absentRuns"]["atOrOverCloseConfirmations"], 0);
    nlohmann::json broken = json;
    broken.erase("transitionCheck");
    // A report without its transitionCheck record is rejected with a nlohmann::json exception.
    EXPECT_THROW(watcherStabilityReportFromJSON(broken), nlohmann::json::exception);
}

}  // namespace
}  // namespace halvex::WatcherStabilityAnalysis
