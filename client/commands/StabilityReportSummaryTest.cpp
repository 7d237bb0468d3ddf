/*
 * Tests the stability summary text and the overall verdict. `steadyReport` builds a report in
 * which every check applies and passes. The first test checks each line of its summary. The second
 * changes one field at a time to make a check fail or stop applying, and checks the printed
 * verdict and `stabilityChecksPassed` together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/commands/StabilityReportSummary.h"

namespace halvex::client {
namespace {

using ::testing::HasSubstr;

WatcherStabilityReport steadyReport() {
    WatcherStabilityReport r;
    r.sourceId = "window:8";
    r.sourceAppName = "Chromium";
    r.elapsedSeconds = 60.02;
    r.sampleIntervalMilliseconds = 150;
    r.configuration.platform = "tradingview";
    r.configuration.closeConfirmations = 4;
    // Braced in member order; the summary prints 80 completed, 79 with a position, a hit rate of
    // 98.8 % and 0 failed from these values.
    r.scans = {80, 79, 1, 79.0 / 80.0, 0, 0};
    // From the expected line these are 80 samples, minimum 28, median 33, maximum 410 and mean
    // 41.5 ms.
    r.scanDuration = {80, 28.0, 33.0, 410.0, 41.5};
    // Two seen runs, longest 60, last 19, with one run each of length 19 and 60; the closing-gap
    // count is left absent here.
    r.presentRuns = {2, 60, 19, {{19, 1}, {60, 1}}, std::nullopt};
    // The last value is the count of unseen runs reaching closeConfirmations; zero keeps the gap
    // check passing.
    r.absentRuns = {1, 1, 0, {{1, 1}}, 0};
    r.observedPositions = {2};
    r.positionSequence = {2};
    r.positionOpenAtEnd = true;
    r.currentPositionAtEnd = 2;
    r.rejections = {{"low-confidence", 12, 9, std::string("The text was read with too little confidence.")}};
    // Applicable and passed, so the phantom transitions line prints PASS with this reason.
    r.transitionCheck = {true, true, "Position 2 was read ... the watcher emitted 1 transition(s)."};
    r.notes = {"The probe only observed the window."};
    return r;
}

TEST(StabilityReportSummary, EachCheckShowsItsVerdictAndTheFiguresFollow) {
    const WatcherStabilityReport report = steadyReport();
    const std::string text = stabilityReportSummary(report);
    // 60.02 s is printed with one decimal as 60.0.
    EXPECT_THAT(text, HasSubstr("Watched window:8 (Chromium) for 60.0 s with tradingview, one sample every 150 ms\n"));
    EXPECT_THAT(text, HasSubstr("  PASS  phantom transitions: Position 2 was read"));
    EXPECT_THAT(text, HasSubstr("  PASS  scan failures: no scan failed\n"));
    EXPECT_THAT(text, HasSubstr("  PASS  gaps that would close a trade: no run of unseen scans reached "
                                "closeConfirmations=4\n"));
    EXPECT_THAT(text, HasSubstr("scans        80 completed, 79 with a position (hit rate 98.8 %), 0 failed\n"));
    // The mean of 41.5 ms is printed rounded to a whole number, 42.
    EXPECT_THAT(text, HasSubstr("scan time    median 33 ms, min 28 ms, max 410 ms, mean 42 ms over 80 samples\n"));
    EXPECT_THAT(text, HasSubstr("seen         2 runs, longest 60, last 19 (count×length: 1×19, 1×60)\n"));
    EXPECT_THAT(text, HasSubstr("positions    read +2; events +2; open at the end: +2\n"));
    EXPECT_THAT(text, HasSubstr("rejected     low-confidence ×12 in 9 scans (The text was read"));
    EXPECT_THAT(text, HasSubstr("note: The probe only observed the window.\n"));
    // The three checks that apply all pass, and the sampling check passes because no scan went
    // unobserved.
    EXPECT_TRUE(stabilityChecksPassed(report));
}

TEST(StabilityReportSummary, AFailedCheckFailsTheRunAndOneThatDoesNotApplyDoesNot) {
    WatcherStabilityReport report = steadyReport();
    // Applicable but not passed: the line prints FAIL and the whole run fails.
    report.transitionCheck = {true, false, "… Everything past the first one is a phantom clip."};
    EXPECT_THAT(stabilityReportSummary(report), HasSubstr("  FAIL  phantom transitions:"));
    EXPECT_FALSE(stabilityChecksPassed(report));

    report = steadyReport();
    // Two closing gaps while a position was read make the gap check fail, with
    // closeConfirmations=4 taken from the configuration.
    report.absentRuns.atOrOverCloseConfirmations = 2;
    EXPECT_THAT(stabilityReportSummary(report),
                HasSubstr("  FAIL  gaps that would close a trade: 2 run(s) of unseen scans reached closeConfirmations=4"));
    EXPECT_FALSE(stabilityChecksPassed(report));

    // A chart without a position: nothing to close, nothing to hold steady.
    report = steadyReport();
    // Clearing the positions makes the gap check not apply, so the three closing gaps set next no
    // longer fail the run.
    report.observedPositions.clear();
    report.absentRuns.atOrOverCloseConfirmations = 3;
    report.transitionCheck = {false, true, "No position was detected for long enough"};
    const std::string text = stabilityReportSummary(report);
    // "n/a" carries its padding space, so three spaces come before the check name.
    EXPECT_THAT(text, HasSubstr("  n/a   phantom transitions: No position was detected"));
    EXPECT_THAT(text, HasSubstr("  n/a   gaps that would close a trade: no position was read\n"));
    // Checks that do not apply are skipped, so the remaining passing checks keep the verdict true.
    EXPECT_TRUE(stabilityChecksPassed(report));
}

}  // namespace
}  // namespace halvex::client
