/*
 * Answers every position-line query with nothing. No line is located, no probe is accepted, no
 * badge travel is measured, no sighting is built and no pane is found, whatever the arguments.
 */
#include "core/chart/tradingview/TradingViewPositionLine.h"

namespace halvex::TradingViewChartOCR {

std::optional<LocatedPositionLine> locatePositionLine(const PixelFrame&, const ChartDetectionMemory::Sighting&) {
    return std::nullopt;
}
std::optional<AcceptedProbe> acceptedProbe(const std::optional<PixelFrame::BadgeProbe>&, std::int64_t) {
    return std::nullopt;
}
std::optional<double> badgeTravel(const std::optional<ChartNormalizedRect>&, const std::optional<ChartNormalizedRect>&) {
    return std::nullopt;
}
std::optional<ChartDetectionMemory::Sighting> sighting(const ChartTradeObservation&) { return std::nullopt; }
std::optional<ChartPane> paneContaining(const ChartNormalizedRect&, const PixelFrame&) { return std::nullopt; }

}  // namespace halvex::TradingViewChartOCR
