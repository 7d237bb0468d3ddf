/*
 * Adapts the TradingView reading functions to the ChartPlatformProfile interface. Each override
 * forwards its arguments unchanged to a free function in the tradingview namespace and returns
 * that result, so the profile holds no state of its own, and a default-constructed instance
 * behaves like any other.
 */
#include "core/chart/platforms/tradingview/TradingViewProfile.h"

#include "core/chart/platforms/tradingview/TradingViewCandidateEnricher.h"
#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"
#include "core/chart/platforms/tradingview/TradingViewLabelRereads.h"
#include "core/chart/platforms/tradingview/TradingViewSymbolReader.h"

namespace halvex::tradingview {

ChartOCRCandidate TradingViewProfile::enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame,
                                             const ChartRecognitionTools& tools) const {
    return tradingview::enrich(candidate, frame, tools);
}

std::vector<ChartOCRCandidate> TradingViewProfile::readLabelsAtFullResolution(
    const std::vector<ChartOCRCandidate>& candidates, const PixelFrame& sourceFrame, const std::optional<ChartPane>& pane,
    double observedAt, std::vector<std::string>& evidence, const ChartRecognitionTools& tools) const {
    return tradingview::readLabelsAtFullResolution(candidates, sourceFrame, pane, observedAt, evidence, tools);
}

// The window title parameter is unnamed and ignored: the symbol comes only from the recognised
// candidates.
std::optional<std::string> TradingViewProfile::readSymbol(const std::vector<ChartOCRCandidate>& candidates,
                                                          const std::optional<std::string>&) const {
    return tradingview::readSymbol(candidates);
}

ChartClassification TradingViewProfile::classify(const std::vector<ChartPaneReading>& panes, double observedAt) const {
    // Unlike the other overrides, this one calls classifyDetailed rather than a function of its
    // own name, with the third argument fixed to true for every call.
    return tradingview::classifyDetailed(panes, observedAt, true);
}

}  // namespace halvex::tradingview
