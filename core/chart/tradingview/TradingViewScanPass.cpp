#include "core/chart/tradingview/TradingViewScanPass.h"

#include "core/chart/tradingview/ChartPaneRecognition.h"
#include "core/chart/tradingview/TradingViewProfile.h"

namespace halvex::TradingViewChartOCR {

ChartReading classify(const PixelFrame& frame, const PixelFrame& sourceFrame, double observedAt, ChartDetectionMemory&,
                      ChartOCRPass& ocr) {
    return recognizePanes(TradingViewProfile{}, frame, sourceFrame, observedAt, ocr);
}

}  // namespace halvex::TradingViewChartOCR
