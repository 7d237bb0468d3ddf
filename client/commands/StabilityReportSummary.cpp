/*
 * Turns a watcher stability report into a text summary for a person and a single pass/fail
 * verdict. Both public functions rebuild the same list of checks through `checks`, so the
 * PASS/FAIL lines in the summary and the result of `stabilityChecksPassed` agree. A check whose
 * `passed` is empty is shown as "n/a" and never fails the run. After the verdict lines the summary
 * adds one line each for scans, scan timing, seen runs, unseen runs and positions, then at most
 * five rejections and every note. Small helpers format optional milliseconds, run histograms and
 * lists of signed numbers, and print "-" when there is nothing to show.
 */
#include "client/commands/StabilityReportSummary.h"

#include <fmt/format.h>

#include <vector>

namespace halvex::client {
namespace {

// Only the first five entries of `r.rejections` are printed, in the order the report holds them;
// the rest are left out without a count.
constexpr std::size_t shownRejections = 5;

// One verdict line of the summary: a `passed` of true prints PASS, false prints FAIL, and an empty
// value prints n/a.
struct Check {
    std::string name;
    std::optional<bool> passed;  // absent: does not apply
    std::string reason;
};

// Builds the four checks in the order they are printed. Phantom transitions take both
// applicability and verdict from the report, scan failures pass only at zero OCR errors, closing
// gaps apply only once a position was read, and sampling passes only when no completed scan went
// unobserved.
std::vector<Check> checks(const WatcherStabilityReport& r) {
    std::vector<Check> list;
    const auto& transitions = r.transitionCheck;
    list.push_back({"phantom transitions",
                    transitions.applicable ? std::optional(transitions.passed) : std::nullopt, transitions.reason});
    list.push_back({"scan failures", r.scans.ocrErrors == 0,
                    r.scans.ocrErrors == 0 ? std::string("no scan failed")
                                           : fmt::format("{} scans failed before producing an observation",
                                                         r.scans.ocrErrors)});
    // A gap as long as the close threshold closes an open trade, so it only matters with a position.
    const std::int64_t closingGaps = r.absentRuns.atOrOverCloseConfirmations.value_or(0);
    // With no position read, the gap check is n/a even when closing gaps were counted; the test
    // with three closing gaps and no position relies on this.
    if (r.observedPositions.empty()) {
        list.push_back({"gaps that would close a trade", std::nullopt, "no position was read"});
    } else {
        list.push_back({"gaps that would close a trade", closingGaps == 0,
                        closingGaps == 0 ? fmt::format("no run of unseen scans reached closeConfirmations={}",
                                                       r.configuration.closeConfirmations)
                                         : fmt::format("{} run(s) of unseen scans reached closeConfirmations={}",
                                                       closingGaps, r.configuration.closeConfirmations)});
    }
    // Fails as soon as one scan finished between two samples, e.g. "3 of 80 scans ended between
    // two samples".
    list.push_back({"every scan sampled", r.scans.unobserved == 0,
                    r.scans.unobserved == 0 ? std::string("each completed scan was sampled")
                                            : fmt::format("{} of {} scans ended between two samples",
                                                          r.scans.unobserved, r.scans.completed)});
    return list;
}

std::string milliseconds(const std::optional<double>& value) {
    // Rounds to whole milliseconds, so a mean of 41.5 prints as "42 ms"; an absent value prints
    // "-".
    return value ? fmt::format("{:.0f} ms", *value) : std::string("-");
}

std::string runs(const StabilityRunSummary& summary) {
    std::string histogram;
    for (const auto& bucket : summary.histogram) {
        // Each bucket prints as count×length, joined by ", " in the histogram's order; buckets
        // {19,1} and {60,1} give "1×19, 1×60".
        histogram += (histogram.empty() ? "" : ", ") + fmt::format("{}×{}", bucket.count, bucket.length);
    }
    // The parenthesised histogram is left off entirely when there are no buckets.
    return fmt::format("{} runs, longest {}, last {}{}", summary.runs, summary.longest, summary.trailing,
                       histogram.empty() ? "" : " (count×length: " + histogram + ")");
}

std::string numbers(const std::vector<double>& values) {
    std::string text;
    // `{:+g}` gives every value a sign and no trailing zeros: 2 prints "+2", -0.25 prints "-0.25";
    // an empty list prints "-".
    for (const double value : values) text += (text.empty() ? "" : ", ") + fmt::format("{:+g}", value);
    return text.empty() ? "-" : text;
}

}  // namespace

bool stabilityChecksPassed(const WatcherStabilityReport& report) {
    for (const Check& check : checks(report)) {
        // Comparing the optional with false is true only when a value is present and false, so
        // checks that do not apply are skipped.
        if (check.passed == false) return false;
    }
    return true;
}

std::string stabilityReportSummary(const WatcherStabilityReport& r) {
    // A missing source id or application name prints "?"; elapsed time keeps one decimal, so 60.02
    // prints "60.0".
    std::string text = fmt::format("Watched {} ({}) for {:.1f} s with {}, one sample every {} ms\n",
                                   r.sourceId.value_or("?"), r.sourceAppName.value_or("?"), r.elapsedSeconds,
                                   r.configuration.platform, r.sampleIntervalMilliseconds);
    for (const Check& check : checks(r)) {
        // "n/a " carries a trailing space so the reason column lines up with the four-letter PASS
        // and FAIL.
        const char* verdict = !check.passed ? "n/a " : *check.passed ? "PASS" : "FAIL";
        text += fmt::format("  {}  {}: {}\n", verdict, check.name, check.reason);
    }
    const auto& s = r.scans;
    // `hitRate` is a fraction and is scaled to a percentage here: 79/80 prints "98.8 %".
    text += fmt::format("scans        {} completed, {} with a position (hit rate {:.1f} %), {} failed\n", s.completed,
                        s.positive, 100 * s.hitRate, s.ocrErrors);
    text += fmt::format("scan time    median {}, min {}, max {}, mean {} over {} samples\n",
                        milliseconds(r.scanDuration.medianMilliseconds), milliseconds(r.scanDuration.minimumMilliseconds),
                        milliseconds(r.scanDuration.maximumMilliseconds), milliseconds(r.scanDuration.meanMilliseconds),
                        r.scanDuration.samples);
    text += fmt::format("seen         {}\n", runs(r.presentRuns));
    text += fmt::format("unseen       {}\n", runs(r.absentRuns));
    // When a position is open at the end, a missing current position prints as 0; otherwise "no".
    text += fmt::format("positions    read {}; events {}; open at the end: {}\n", numbers(r.observedPositions),
                        numbers(r.positionSequence),
                        r.positionOpenAtEnd ? fmt::format("{:+g}", r.currentPositionAtEnd.value_or(0)) : "no");
    for (std::size_t index = 0; index < r.rejections.size() && index < shownRejections; ++index) {
        const auto& rejection = r.rejections[index];
        // Only the first rejection line carries the "rejected" label; later lines are indented by
        // the same width so the rules line up.
        text += fmt::format("{}{} ×{} in {} scans{}\n", index == 0 ? "rejected     " : "             ", rejection.rule,
                            rejection.candidates, rejection.scans,
                            rejection.explanation ? " (" + *rejection.explanation + ")" : "");
    }
    for (const std::string& note : r.notes) text += "note: " + note + "\n";
    return text;
}

}  // namespace halvex::client
