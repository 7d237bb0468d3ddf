#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/records/ChartClassification.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/chart/tradingview/ChartRecognitionTools.h"
#include "core/chart/tradingview/TradingViewChartDetector.h"

namespace halvex {

// What makes the shared pane recognition pass specific to one chart platform: how a raw text is
// refined with pixel analysis, how located labels are reread at full resolution, how the symbol is
// read and how the pane readings are classified. Implementations are stateless.
class ChartPlatformProfile {
public:
    virtual ~ChartPlatformProfile() = default;

    virtual ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame,
                                     const ChartRecognitionTools& tools) const = 0;
    // `evidence` collects the reread's tags (each at most once).
    virtual std::vector<ChartOCRCandidate> readLabelsAtFullResolution(const std::vector<ChartOCRCandidate>& candidates,
                                                                      const PixelFrame& sourceFrame,
                                                                      const std::optional<ChartPane>& pane,
                                                                      double observedAt,
                                                                      std::vector<std::string>& evidence,
                                                                      const ChartRecognitionTools& tools) const = 0;
    virtual std::optional<std::string> readSymbol(const std::vector<ChartOCRCandidate>& candidates) const = 0;
    virtual ChartClassification classify(const std::vector<ChartPaneReading>& panes, double observedAt) const = 0;
};

}  // namespace halvex
