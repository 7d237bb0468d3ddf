/*
 * Runs the chart readers a plan asks for over one working frame. All of them draw on one
 * recognition pass, built from the shared recogniser and the scanner's own scaler. Each reader's
 * detection memory is updated in place in the caller's memories.
 */
#include "core/chart/runtime/ChartReadersFrameScanner.h"

#include <utility>

#include "core/chart/platforms/tradingview/TradingViewScanPass.h"
#include "core/chart/platforms/wealthcharts/WealthChartsScanPass.h"
#include "core/chart/reading/ChartOCRPass.h"
#include "core/chart/watcher/ChartPlatformArbiter.h"

namespace halvex {

ChartReadersFrameScanner::ChartReadersFrameScanner(std::shared_ptr<TextRecognizer> recognizer)
    : recognizer_(std::move(recognizer)) {}

ChartPlatformScan ChartReadersFrameScanner::scan(const ChartWorkingFrame& frame, double observedAt,
                                                 ChartPlatformPlan plan, ChartScanMemories& memories,
                                                 const std::optional<std::string>& windowTitle) {
    ChartOCRPass ocr({*recognizer_, scaler_});
    ChartPlatformScan scan;
    // TradingView is read under every plan except the WealthCharts-only one.
    if (plan != ChartPlatformPlan::wealthCharts) {
        scan.tradingView = tradingview::classify(frame.pixelFrame, frame.sourceFrame, observedAt,
                                                         memories.tradingView, ocr)
                               .classification;
    }
    const bool readWealthCharts =
        plan == ChartPlatformPlan::wealthCharts ||
        (plan == ChartPlatformPlan::both && ChartPlatformArbiter::wealthChartsMayRun(scan.tradingView->observation));
    if (readWealthCharts) {
        scan.wealthCharts = wealthcharts::classify(frame.pixelFrame, frame.sourceFrame, observedAt,
                                                           memories.wealthCharts, ocr, windowTitle)
                                .classification;
    }
    // The count covers both readers' recognitions, since they share the pass.
    scan.visionPasses = ocr.visionPasses();
    return scan;
}

}  // namespace halvex
