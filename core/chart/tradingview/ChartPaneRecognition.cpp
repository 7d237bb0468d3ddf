/*
 * Pane recognition entry points: recognizePanes returns a default ChartReading for any input, and
 * annotated returns the classification it was given, ignoring the string list.
 */
#include "core/chart/tradingview/ChartPaneRecognition.h"

namespace halvex::TradingViewChartOCR {

ChartReading recognizePanes(const ChartPlatformProfile&, const PixelFrame&, const PixelFrame&, double, ChartOCRPass&,
                            const std::optional<std::string>&) {
    return {};
}

ChartClassification annotated(ChartClassification classification, const std::vector<std::string>&) {
    return classification;
}

}  // namespace halvex::TradingViewChartOCR
