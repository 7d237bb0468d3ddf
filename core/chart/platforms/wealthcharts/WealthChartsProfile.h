#pragma once

#include "core/chart/reading/ChartPlatformProfile.h"

namespace halvex::wealthcharts {

// The WealthCharts reading of the pane recognition pass: an outlined-box probe on every text that
// holds a digit or an order verb, interior rereads of boxes whose text does not read as a label,
// the futures symbol reader (which may use the window title) and the WealthCharts classifier.
class WealthChartsProfile final : public ChartPlatformProfile {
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

}  // namespace halvex::wealthcharts
