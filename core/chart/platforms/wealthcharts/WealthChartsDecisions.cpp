/*
 * Reporting helpers for a WealthCharts frame. They order and cut rejection decisions, write them
 * into an observation as evidence and selection log, word numbers and bracket rows for people, and
 * mark each recognised text with the reason it was turned down. notDetected ties these together
 * for a frame without a position.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsDecisions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/ChartPaneMerge.h"
#include "core/chart/reading/TextCharacters.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex::wealthcharts {

namespace {

// Accepted decisions rank 0. Rejections without a reason, or with any reason not named here, rank
// 1. A missing outlined box ranks 2, and out-of-band, low-confidence and empty texts rank 3, so
// they are the first to be dropped.
int rank(const ChartCandidateDecision& decision) {
    if (decision.accepted) return 0;
    if (!decision.rejectionReason) return 1;
    const std::string& reason = *decision.rejectionReason;
    if (reason == rawValue(ChartRejectionRule::wcNoOutlinedBox)) return 2;
    if (reason == rawValue(ChartRejectionRule::outsideChartBand) || reason == rawValue(ChartRejectionRule::lowConfidence) ||
        reason == rawValue(ChartRejectionRule::emptyText)) {
        return 3;
    }
    return 1;
}

}  // namespace

// Changes ASCII letters only: the first is raised and the rest lowered, so «sELL» becomes «Sell»;
// other bytes are kept as they are.
std::string capitalised(const std::string& word) {
    std::string out = word;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (i == 0 && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
        if (i > 0 && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

ChartCandidateDecision rejectedRow(const std::string& text, ChartRejectionRule rule, std::optional<std::string> detail,
                                   const std::optional<ChartVisualRole>& role) {
    return ChartCandidateDecision::rejected(text, rule, std::move(detail), role, std::nullopt);
}

void recordDecisions(ChartTradeObservation& observation, const std::vector<ChartCandidateDecision>& decisions) {
    // Evidence lines come from logEvidence and the selection log gets one line per decision; both
    // are appended to what the observation already holds.
    for (std::string& line : logEvidence(decisions)) observation.evidence.push_back(std::move(line));
    for (const ChartCandidateDecision& decision : decisions) observation.selectionLog.push_back(decision.logLine());
}

std::string formatted(double value) {
    // Whole finite values below 1e15 in size print as integers, so 2.0 gives «2»; the bound keeps
    // the cast to long long in range. Fractions, infinities and NaN fall through to «{:g}», so 0.5
    // gives «0.5».
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) {
        return fmt::format("{}", static_cast<long long>(value));
    }
    return fmt::format("{:g}", value);
}

std::string describe(const BracketReading& bracket) {
    std::string text = capitalised(bracket.verb) + " " + formatted(bracket.quantity) + " " + rawValue(bracket.kind) + " ";
    if (!bracket.pnl) return text + "no readable amount";
    // A plus is added only for positive amounts; negatives carry their own minus and zero gets
    // none. Two decimals follow, then the currency's raw value, or nothing after the space when
    // the currency is unknown: 665 in USD gives «+665.00 USD».
    return text + fmt::format("{}{:.2f} {}", *bracket.pnl > 0 ? "+" : "", *bracket.pnl,
                              bracket.currency ? rawValue(*bracket.currency) : "");
}

std::vector<ChartCandidateDecision> prioritised(std::vector<ChartCandidateDecision> decisions) {
    // The sort is stable, so decisions of one rank keep their order; cutting after the sort drops
    // the lowest-ranked ones first.
    std::stable_sort(decisions.begin(), decisions.end(),
                     [](const ChartCandidateDecision& a, const ChartCandidateDecision& b) { return rank(a) < rank(b); });
    if (decisions.size() > reportedDecisionLimit) decisions.resize(reportedDecisionLimit);
    return decisions;
}

std::vector<ChartOCRCandidate> annotate(const std::vector<ChartOCRCandidate>& candidates,
                                        const std::vector<ChartCandidateDecision>& decisions) {
    std::vector<ChartOCRCandidate> annotated = candidates;
    for (ChartOCRCandidate& candidate : annotated) {
        // Decisions are compared with the normalised text, not the raw one.
        const std::string text = normalizedText(candidate.text);
        const auto equal = std::find_if(decisions.begin(), decisions.end(),
                                        [&](const ChartCandidateDecision& d) { return d.text == text; });
        auto found = equal;
        // Containment is the fallback, and only for non-empty text, since every decision would
        // contain the empty string. The first match wins even if it carries no reason, which
        // leaves the candidate unmarked.
        if (found == decisions.end() && !text.empty()) {
            found = std::find_if(decisions.begin(), decisions.end(), [&](const ChartCandidateDecision& d) {
                return d.text.find(text) != std::string::npos;
            });
        }
        if (found != decisions.end() && found->rejectionReason) candidate.rejectionReason = found->rejectionReason;
    }
    return annotated;
}

ChartTradeObservation notDetected(double observedAt, const std::vector<ChartOCRCandidate>& candidates,
                                  const std::vector<ChartOCRCandidate>& usable,
                                  const std::vector<ChartCandidateDecision>& decisions, bool positionLinePresent) {
    ChartTradeObservation observation;
    observation.observedAt = observedAt;
    recordDecisions(observation, decisions);
    // From the top of the chart down (y grows upward).
    std::vector<const ChartOCRCandidate*> fromTop;
    // These are pointers into usable, which outlives the loop below; sorting them leaves usable
    // untouched.
    for (const ChartOCRCandidate& candidate : usable) fromTop.push_back(&candidate);
    std::stable_sort(fromTop.begin(), fromTop.end(),
                     [](const ChartOCRCandidate* a, const ChartOCRCandidate* b) { return a->y > b->y; });
    for (std::size_t i = 0; i < fromTop.size() && i < snippetCount; ++i) {
        observation.textSnippets.push_back(TextCharacters::prefix(fromTop[i]->text, snippetLimit));
    }
    // Counts every recognised text, not just the usable ones.
    observation.recognizedTextCount = static_cast<std::int64_t>(candidates.size());
    observation.candidates = annotate(candidates, decisions);
    observation.positionLinePresent = positionLinePresent;
    return observation;
}

}  // namespace halvex::wealthcharts
