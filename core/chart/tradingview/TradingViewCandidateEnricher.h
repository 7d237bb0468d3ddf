#pragma once

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/chart/tradingview/ChartRecognitionTools.h"

namespace halvex::TradingViewChartOCR {

// One raw text refined with pixel analysis: its badge role (with "-unlined" when the position line
// is mostly missing), badge rectangle and, when the text itself holds no quantity, the quantity
// read from the badge digits.
ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame, const ChartRecognitionTools& tools);

}  // namespace halvex::TradingViewChartOCR
