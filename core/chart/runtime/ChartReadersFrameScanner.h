#pragma once

#include <memory>

#include "core/chart/runtime/ChartFrameScanner.h"
#include "core/chart/tradingview/ResamplingGreyImageScaler.h"
#include "core/chart/tradingview/TextRecognizer.h"

namespace halvex {

// The scanner the helper's watchers use: the chart readers over the shared text recogniser, one
// recognition pass per scan shared by the readers that run. Only the TradingView reader is built
// so far; a plan that needs the WealthCharts reader fails the scan with a message saying so.
class ChartReadersFrameScanner : public ChartFrameScanner {
public:
    explicit ChartReadersFrameScanner(std::shared_ptr<TextRecognizer> recognizer);

    ChartPlatformScan scan(const ChartWorkingFrame& frame, double observedAt, ChartPlatformPlan plan,
                           ChartScanMemories& memories) override;

private:
    std::shared_ptr<TextRecognizer> recognizer_;
    ResamplingGreyImageScaler scaler_;
};

}  // namespace halvex
