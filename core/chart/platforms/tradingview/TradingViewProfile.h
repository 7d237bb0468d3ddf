#pragma once

#include "core/chart/reading/ChartPlatformProfile.h"

namespace halvex::tradingview {

// The TradingView reading of the pane recognition pass: badge probes and badge digits on every text
// worth probing, column and targeted rereads of located labels, the TradingView symbol reader and
// the TradingView classifier with pixel analysis available. The window title is not used.
class TradingViewProfile final : public ChartPlatformProfile {
public:
    ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame,
                             const ChartRecognitionTools& tools) const override;
    std::vector<ChartOCRCandidate> readLabelsAtFullResolution(const std::vector<ChartOCRCandidate>& candidates,
                                                              const PixelFrame& sourceFrame,
                                                              const std::optional<ChartPane>& pane, double observedAt,
                                                              std::vector<std::string>& evidence,
                                                              const ChartRecognitionTools& tools) const override;
    std::optional<std::string> readSymbol(const std::vector<ChartOCRCandidate>& candidates,
                                          const std::optional<std::string>& windowTitle) const override;
    ChartClassification classify(const std::vector<ChartPaneReading>& panes, double observedAt) const override;
};

}  // namespace halvex::tradingview
