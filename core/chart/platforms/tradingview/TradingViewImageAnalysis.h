#pragma once

#include <string>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartImageInputs.h"
#include "core/chart/reading/ChartOCRPass.h"
#include "core/chart/reading/ChartReading.h"
#include "core/chart/records/ChartImageAnalysisResult.h"
#include "core/media/ImageView.h"

namespace halvex::tradingview {

// One scan's TradingView reading of a still image, with its price axis, without detection memory.
ChartReading analyzeAsCapture(const ImageView& image, double observedAt, ChartOCRPass& ocr);
ChartReading analyzeAsCapture(const CaptureInputs& inputs, double observedAt, ChartOCRPass& ocr);

// The reading of the image file at `path`. Throws HalvexNativeError (invalid payload) "Image path does
// not exist." or "Image could not be decoded.", and the recogniser's failure.
ChartImageAnalysisResult analyzeImage(const std::string& path, const ChartRecognitionTools& tools);

}  // namespace halvex::tradingview
