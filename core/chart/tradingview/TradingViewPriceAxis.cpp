/*
 * Answers price-axis queries with nothing. No axis map, numeric columns, chart band rows or
 * visible range are found.
 */
#include "core/chart/tradingview/TradingViewPriceAxis.h"

namespace halvex::TradingViewChartOCR {

std::optional<PriceAxisMap> priceAxisMap(const std::vector<ChartOCRCandidate>&, const PixelFrame&,
                                         const std::optional<ChartPane>&, const std::optional<ChartNormalizedRect>&) {
    return std::nullopt;
}
std::vector<NumericColumn> numericColumns(const std::vector<ChartOCRCandidate>&, const PixelFrame&,
                                          const std::optional<ChartPane>&) {
    return {};
}
std::optional<PriceAxisMap::RowRange> chartBandRows(const PixelFrame&) { return std::nullopt; }
std::optional<PriceRange> visiblePriceRange(const PriceAxisMap&) { return std::nullopt; }
// Returns the observation as given, so applying a map leaves a reading unchanged.
ChartTradeObservation withPriceAxis(const ChartTradeObservation& observation, const std::optional<PriceAxisMap>&,
                                    const PixelFrame&) {
    return observation;
}

}  // namespace halvex::TradingViewChartOCR
