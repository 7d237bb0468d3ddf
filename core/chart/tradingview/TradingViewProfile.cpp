#include "core/chart/tradingview/TradingViewProfile.h"

namespace halvex {

ChartOCRCandidate TradingViewProfile::enrich(const ChartOCRCandidate& candidate, const PixelFrame&,
                                             const ChartRecognitionTools&) const {
    return candidate;
}

std::vector<ChartOCRCandidate> TradingViewProfile::readLabelsAtFullResolution(
    const std::vector<ChartOCRCandidate>& candidates, const PixelFrame&, const std::optional<ChartPane>&, double,
    std::vector<std::string>&, const ChartRecognitionTools&) const {
    return candidates;
}

std::optional<std::string> TradingViewProfile::readSymbol(const std::vector<ChartOCRCandidate>&) const {
    return std::nullopt;
}

ChartClassification TradingViewProfile::classify(const std::vector<ChartPaneReading>& panes, double observedAt) const {
    return TradingViewChartDetector::classifyDetailed(panes, observedAt, true);
}

}  // namespace halvex
