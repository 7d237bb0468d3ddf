/*
 * makeWorkingFrame returns a default-constructed ChartWorkingFrame whatever image and sizes it is
 * given.
 */
#include "core/chart/tradingview/ChartWorkingFrame.h"

namespace halvex::TradingViewChartOCR {

ChartWorkingFrame makeWorkingFrame(const ImageView&, std::int64_t, std::int64_t, std::int64_t) { return {}; }

}  // namespace halvex::TradingViewChartOCR
