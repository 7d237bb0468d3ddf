#pragma once

#include <memory>

#include "core/chart/reading/ResamplingGreyImageScaler.h"
#include "core/chart/reading/TextRecognizer.h"
#include "core/chart/runtime/ChartFrameScanner.h"

namespace halvex {

// The scanner the helper's watchers use: the chart readers over the shared text recogniser, one
// recognition pass per scan shared by the readers that run. With both platforms planned,
// WealthCharts is read only when TradingView saw neither a label nor its position line.
class ChartReadersFrameScanner : public ChartFrameScanner {
public:
    explicit ChartReadersFrameScanner(std::shared_ptr<TextRecognizer> recognizer);

    ChartPlatformScan scan(const ChartWorkingFrame& frame, double observedAt, ChartPlatformPlan plan,
                           ChartScanMemories& memories, const std::optional<std::string>& windowTitle) override;

private:
    std::shared_ptr<TextRecognizer> recognizer_;
    ResamplingGreyImageScaler scaler_;
};

}  // namespace halvex
