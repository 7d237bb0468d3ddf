/*
 * Adapts the TradingView helpers to the profile that the scan pass hands to recognizePanes. Each
 * method forwards to a free function in TradingViewChartOCR or TradingViewChartDetector, and the
 * profile holds no state.
 */
#include "core/chart/tradingview/TradingViewProfile.h"

#include "core/chart/tradingview/TradingViewCandidateEnricher.h"
#include "core/chart/tradingview/TradingViewLabelRereads.h"
#include "core/chart/tradingview/TradingViewSymbolReader.h"

namespace halvex {

ChartOCRCandidate TradingViewProfile::enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame,
                                             const ChartRecognitionTools& tools) const {
    return TradingViewChartOCR::enrich(candidate, frame, tools);
}

std::vector<ChartOCRCandidate> TradingViewProfile::readLabelsAtFullResolution(
    const std::vector<ChartOCRCandidate>& candidates, const PixelFrame& sourceFrame, const std::optional<ChartPane>& pane,
    double observedAt, std::vector<std::string>& evidence, const ChartRecognitionTools& tools) const {
    return TradingViewChartOCR::readLabelsAtFullResolution(candidates, sourceFrame, pane, observedAt, evidence, tools);
}

// The second argument is ignored; the symbol is read from the candidates alone.
std::optional<std::string> TradingViewProfile::readSymbol(const std::vector<ChartOCRCandidate>& candidates,
                                                          const std::optional<std::string>&) const {
    return TradingViewChartDetector::readSymbol(candidates);
}

// Passes `true` as the third argument, the same value the scan pass's reread acceptance passes to
// classifyDetailed.
ChartClassification TradingViewProfile::classify(const std::vector<ChartPaneReading>& panes, double observedAt) const {
    return TradingViewChartDetector::classifyDetailed(panes, observedAt, true);
}

}  // namespace halvex
