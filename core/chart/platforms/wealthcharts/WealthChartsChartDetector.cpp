/*
 * Turns the recognised texts of a chart into a classification. The one-pane overload refuses to
 * read a position without pixel analysis. Otherwise it classifies the rows and either assembles a
 * position with finish or reports the prioritised rejections through notDetected. The multi-pane
 * overload runs it on each pane through mergedPanes and afterwards fills a missing point value
 * from the contract table by symbol.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsChartDetector.h"

#include "core/chart/platforms/wealthcharts/FuturesContracts.h"
#include "core/chart/platforms/wealthcharts/WealthChartsDecisions.h"
#include "core/chart/platforms/wealthcharts/WealthChartsPositionAssembly.h"
#include "core/chart/platforms/wealthcharts/WealthChartsRowClassifier.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex::wealthcharts {

ChartClassification classifyDetailed(const std::vector<ChartOCRCandidate>& candidates, double observedAt,
                                     bool pixelAnalysisAvailable) {
    if (!pixelAnalysisAvailable) {
        // The single decision carries the first text, or an empty one when nothing was read.
        const std::vector<ChartCandidateDecision> decisions{ChartCandidateDecision::rejected(
            candidates.empty() ? std::string() : candidates.front().text, ChartRejectionRule::pixelAnalysisUnavailable,
            "The frame could not be analysed for the filled position badge, so text alone cannot confirm a position.",
            std::nullopt, std::nullopt)};
        return {notDetected(observedAt, candidates, {}, decisions, false), decisions};
    }
    const WealthChartsRows rows = classifyRows(candidates);
    if (!rows.positions.empty()) return finish(rows, observedAt, candidates);
    const std::vector<ChartCandidateDecision> decisions = prioritised(rows.decisions);
    return {notDetected(observedAt, candidates, rows.usable, decisions, rows.linedPositionBoxSeen), decisions};
}

ChartClassification classifyDetailed(const std::vector<ChartPaneReading>& panes, double observedAt,
                                     bool pixelAnalysisAvailable) {
    ChartClassification merged = mergedPanes(
        panes, observedAt,
        [&](const std::vector<ChartOCRCandidate>& candidates) {
            return classifyDetailed(candidates, observedAt, pixelAnalysisAvailable);
        },
        prioritised);
    ChartTradeObservation& observation = merged.observation;
    // Only a detected position that has a symbol but no point value is filled; the basis records
    // where the value came from.
    if (observation.detected && !observation.pointValue && observation.symbol) {
        if (const auto value = pointValueForSymbol(*observation.symbol)) {
            observation.pointValue = value;
            observation.pointValueBasis = ChartPointValueBasis::instrumentTable;
        }
    }
    return merged;
}

}  // namespace halvex::wealthcharts
