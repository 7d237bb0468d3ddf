#pragma once

#include <string>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/records/ChartImageAnalysisResult.h"
#include "core/chart/tradingview/ChartOCRPass.h"
#include "core/chart/tradingview/ChartReading.h"
#include "core/media/ImageView.h"

namespace halvex::TradingViewChartOCR {

// An image prepared like a capture: the analysis frame (at most 2560 pixels on its long side, or
// 1440 on its short side for a frame wider than 16:9) and the image itself at full size for rereads.
struct CaptureInputs {
    PixelFrame frame;
    PixelFrame sourceFrame;

    bool operator==(const CaptureInputs&) const = default;
};

// Throws HalvexNativeError (invalid payload) when the image's pixels cannot be read.
CaptureInputs captureInputs(const ImageView& image);

// One scan's TradingView reading of a still image, with its price axis, without detection memory.
ChartReading analyzeAsCapture(const ImageView& image, double observedAt, ChartOCRPass& ocr);
ChartReading analyzeAsCapture(const CaptureInputs& inputs, double observedAt, ChartOCRPass& ocr);

// The reading of the image file at `path`. Throws HalvexNativeError (invalid payload) "Image path does
// not exist." or "Image could not be decoded.", and the recogniser's failure.
ChartImageAnalysisResult analyzeImage(const std::string& path, const ChartRecognitionTools& tools);

}  // namespace halvex::TradingViewChartOCR
