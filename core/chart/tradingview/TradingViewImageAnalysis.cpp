#include "core/chart/tradingview/TradingViewImageAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "core/chart/tradingview/ChartPaneRecognition.h"
#include "core/chart/tradingview/PixelFrameResampling.h"
#include "core/chart/tradingview/TradingViewChartDetector.h"
#include "core/chart/tradingview/TradingViewPriceAxis.h"
#include "core/chart/tradingview/TradingViewProfile.h"
#include "core/imaging/ImageFile.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/PlatformError.h"

namespace halvex::TradingViewChartOCR {
namespace {

// Longest side of the frame the recogniser reads in a one-off analysis, as for a capture.
constexpr std::int64_t analysisLongSide = 2560;

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

CaptureInputs captureInputs(const ImageView& image) {
    PixelFrame source = PixelFrame::copyOf(image);
    if (source.width <= 0 || source.height <= 0) {
        throw HalvexNativeError::invalidPayload(
            fmt::format("Chart analysis could not read the image pixels (CGContext allocation failed for {}x{}).",
                        image.width, image.height));
    }
    const std::int64_t longer = std::max(source.width, source.height);
    if (longer > analysisLongSide) {
        const double scale = static_cast<double>(analysisLongSide) / static_cast<double>(longer);
        const auto width = std::max<std::int64_t>(1, std::llround(scale * static_cast<double>(source.width)));
        const auto height = std::max<std::int64_t>(1, std::llround(scale * static_cast<double>(source.height)));
        if (auto frame = resampledFrame(source, width, height)) return {std::move(*frame), std::move(source)};
    }
    PixelFrame frame = source;
    return {std::move(frame), std::move(source)};
}

ChartReading analyzeAsCapture(const ImageView& image, double observedAt, ChartOCRPass& ocr) {
    const CaptureInputs inputs = captureInputs(image);
    ChartReading reading =
        recognizePanes(TradingViewProfile{}, inputs.frame, inputs.sourceFrame, observedAt, ocr, std::nullopt);
    ChartTradeObservation& observation = reading.classification.observation;
    const auto map = priceAxisMap(reading.candidates, inputs.frame, observation.pane, observation.badgeRect);
    observation = withPriceAxis(observation, map, inputs.frame);
    return reading;
}

ChartImageAnalysisResult analyzeImage(const std::string& path, const ChartRecognitionTools& tools) {
    std::shared_ptr<PixelBuffer> image;
    try {
        image = ImageFile::read(path);
    } catch (const PlatformError& error) {
        // The decoder's two outcomes are the client's texts; its domain and code stay in the log.
        throw HalvexNativeError::invalidPayload(error.description());
    }
    ChartOCRPass ocr(tools);
    ChartReading reading = analyzeAsCapture(image->view(), secondsSince1970(), ocr);
    return {TradingViewChartDetector::version(), std::move(reading.classification.observation),
            std::move(reading.candidates), TradingViewChartDetector::requirements()};
}

}  // namespace halvex::TradingViewChartOCR
