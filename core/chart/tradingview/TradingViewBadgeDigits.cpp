/*
 * Both badge-quantity readers ignore their inputs and always return no value, so no quantity is
 * ever read from badge pixels.
 */
#include "core/chart/tradingview/TradingViewBadgeDigits.h"

namespace halvex::TradingViewChartOCR {

std::optional<double> recognizeBadgeQuantity(const PixelFrame&, const PixelRect&, const PixelRect&,
                                             const ChartRecognitionTools&) {
    return std::nullopt;
}

std::optional<double> readBadgeDigits(const BadgeQuantityCrop&, TextRecognizer&) { return std::nullopt; }

}  // namespace halvex::TradingViewChartOCR
