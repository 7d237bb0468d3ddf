#include "core/chart/runtime/ChartReadersFrameScanner.h"

#include <utility>

#include "core/chart/tradingview/ChartOCRPass.h"
#include "core/chart/tradingview/TradingViewScanPass.h"
#include "core/support/HalvexNativeError.h"

namespace halvex {

ChartReadersFrameScanner::ChartReadersFrameScanner(std::shared_ptr<TextRecognizer> recognizer)
    : recognizer_(std::move(recognizer)) {}

ChartPlatformScan ChartReadersFrameScanner::scan(const ChartWorkingFrame& frame, double observedAt,
                                                 ChartPlatformPlan plan, ChartScanMemories& memories) {
    if (plan != ChartPlatformPlan::tradingView) {
        throw HalvexNativeError::invalidPayload("This build reads TradingView charts only; the WealthCharts reader "
                                                "is not in it yet.");
    }
    ChartOCRPass ocr({*recognizer_, scaler_});
    ChartReading reading =
        TradingViewChartOCR::classify(frame.pixelFrame, frame.sourceFrame, observedAt, memories.tradingView, ocr);
    ChartPlatformScan scan;
    scan.tradingView = std::move(reading.classification);
    scan.visionPasses = ocr.visionPasses();
    return scan;
}

}  // namespace halvex
