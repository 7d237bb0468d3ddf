/*
 * Reads a chart picture from a file and produces one TradingView reading of it. The decoded pixels
 * become capture inputs, made of an analysis frame and the untouched source frame. Pane
 * recognition with the TradingView profile runs on those inputs, and its observation is then
 * rebuilt with a price-axis map. A fresh OCR pass is made for each file and shared by reference
 * through both `analyzeAsCapture` overloads. The result bundles the observation and candidates
 * with the profile's version and requirements.
 */
#include "core/chart/platforms/tradingview/TradingViewImageAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"
#include "core/chart/platforms/tradingview/TradingViewProfile.h"
#include "core/chart/reading/ChartPaneRecognition.h"
#include "core/chart/reading/ChartPriceAxis.h"
#include "core/chart/reading/PixelFrameResampling.h"
#include "core/imaging/ImageFile.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/PlatformError.h"

namespace halvex::tradingview {
namespace {

// Wall-clock seconds since the Unix epoch as a double, so sub-second time survives in the
// fraction; it becomes the reading's `observedAt`.
double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

ChartReading analyzeAsCapture(const ImageView& image, double observedAt, ChartOCRPass& ocr) {
    return analyzeAsCapture(captureInputs(image), observedAt, ocr);
}

ChartReading analyzeAsCapture(const CaptureInputs& inputs, double observedAt, ChartOCRPass& ocr) {
    ChartReading reading =
        recognizePanes(TradingViewProfile{}, inputs.frame, inputs.sourceFrame, observedAt, ocr, std::nullopt);
    ChartTradeObservation& observation = reading.classification.observation;
    // The map needs recognition's candidates, pane and badge rectangle, so it can only be built
    // after `recognizePanes`. It is measured on the analysis frame, not the source frame.
    const auto map = priceAxisMap(reading.candidates, inputs.frame, observation.pane, observation.badgeRect);
    // Assigning through the reference replaces the observation inside `reading`, so the caller
    // gets the axis-adjusted version.
    observation = withPriceAxis(observation, map, inputs.frame);
    return reading;
}

ChartImageAnalysisResult analyzeImage(const std::string& path, const ChartRecognitionTools& tools) {
    // The pixel buffer stays alive until the function returns, which covers every use of the view
    // taken from it below.
    std::shared_ptr<PixelBuffer> image;
    try {
        image = ImageFile::read(path);
    } catch (const PlatformError& error) {
        // The decoder's two outcomes are the client's texts; its domain and code stay in the log.
        throw HalvexNativeError::invalidPayload(error.description());
    }
    ChartOCRPass ocr(tools);
    // The timestamp is the moment of analysis, not anything taken from the file.
    ChartReading reading = analyzeAsCapture(image->view(), secondsSince1970(), ocr);
    // The local reading is dropped after this, so its observation and candidates are moved out
    // rather than copied.
    return {tradingview::version(), std::move(reading.classification.observation),
            std::move(reading.candidates), tradingview::requirements()};
}

}  // namespace halvex::tradingview
