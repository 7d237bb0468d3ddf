/*
 * Filters OCR candidates in order, each through the platform refusal, the confidence floor and the
 * vertical band, stopping at the first refusal and logging it; survivors are copied out unchanged,
 * with their untrimmed text.
 */
#include "core/chart/reading/ChartCandidateScreening.h"

#include <fmt/format.h>

#include "core/support/UTF8.h"

namespace halvex {

std::vector<ChartOCRCandidate> screenedCandidates(const std::vector<ChartOCRCandidate>& candidates,
                                                  const ChartCandidateScreen& screen,
                                                  std::vector<ChartCandidateDecision>& decisions) {
    std::vector<ChartOCRCandidate> usable;
    for (const ChartOCRCandidate& candidate : candidates) {
        // The trimmed copy is what the checks see and what a decision records.
        std::string text = halvexTrimmedText(candidate.text);
        if (text.empty()) continue;
        // The text is moved out, and each path calls refuse at most once and then continues.
        const auto refuse = [&](ChartRejectionRule rule, std::optional<std::string> detail) {
            decisions.push_back(ChartCandidateDecision::rejected(std::move(text), rule, std::move(detail),
                                                                 candidate.visualRole, std::nullopt));
        };
        if (const auto rule = screen.refusal ? screen.refusal(text) : std::nullopt) {
            refuse(*rule, std::nullopt);
            continue;
        }
        // Written as negated comparisons so that a NaN confidence or position is refused too.
        if (!(candidate.confidence >= minimumCandidateConfidence)) {
            refuse(ChartRejectionRule::lowConfidence, fmt::format("confidence {:.2f}", candidate.confidence));
            continue;
        }
        // Example: y 0.02 and height 0.03 give centre 0.035, below 0.06, so the candidate is
        // refused.
        const double centre = candidate.y + candidate.height * 0.5;
        const bool inBand = centre >= chartBandLow && centre <= chartBandHigh;
        // A platform without keptOutsideBand keeps nothing outside the band.
        if (!inBand && !(screen.keptOutsideBand && screen.keptOutsideBand(candidate.visualRole))) {
            refuse(ChartRejectionRule::outsideChartBand, fmt::format("centre y {:.3f}", centre));
            continue;
        }
        usable.push_back(candidate);
    }
    return usable;
}

}  // namespace halvex
