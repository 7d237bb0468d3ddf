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

// Longest side of the frame the recogniser reads in a one-off analysis, as for a capture, for
// frames up to 16:9. The cap is there to bring dense (Retina) pictures down to the text size the
// recogniser reads best; a wider screen of ordinary density keeps its height, so it is only reduced
// while its short side exceeds the short side of a 2560-wide 16:9 frame.
constexpr std::int64_t analysisLongSide = 2560;
constexpr std::int64_t analysisShortSide = 1440;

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
    const std::int64_t shorter = std::min(source.width, source.height);
    const double scale = std::max(static_cast<double>(analysisLongSide) / static_cast<double>(longer),
                                  static_cast<double>(analysisShortSide) / static_cast<double>(shorter));
    if (scale < 1) {
        const auto width = std::max<std::int64_t>(1, std::llround(scale * static_cast<double>(source.width)));
        const auto height = std::max<std::int64_t>(1, std::llround(scale * static_cast<double>(source.height)));
        if (auto frame = resampledFrame(source, width, height)) return {std::move(*frame), std::move(source)};
    }
    PixelFrame frame = source;
    return {std::move(frame), std::move(source)};
}

ChartReading analyzeAsCapture(const ImageView& image, double observedAt, ChartOCRPass& ocr) {
    return analyzeAsCapture(captureInputs(image), observedAt, ocr);
}

ChartReading analyzeAsCapture(const CaptureInputs& inputs, double observedAt, ChartOCRPass& ocr) {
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
