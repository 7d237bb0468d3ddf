/*
 * Reads one still image once, outside any watcher, with the reader or readers a platform setting
 * picks. analyzeImage loads a file and turns the reading into the result shape, adding catalog
 * texts. analyzeAsCapture runs the readers over pixels the way a capture scan would. Both readers
 * share one recognition pass, and under the automatic setting the arbiter decides whether
 * WealthCharts runs after TradingView.
 */
#include "core/chart/runtime/ChartPlatformAnalysis.h"

#include <memory>

#include "core/chart/platforms/tradingview/TradingViewImageAnalysis.h"
#include "core/chart/platforms/wealthcharts/WealthChartsScanPass.h"
#include "core/chart/reading/ChartDetectionMemory.h"
#include "core/chart/reading/ChartOCRPass.h"
#include "core/chart/runtime/ChartPlatformCatalog.h"
#include "core/chart/watcher/ChartPlatformArbiter.h"
#include "core/imaging/ImageFile.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/ISO8601.h"
#include "core/support/PlatformError.h"

namespace halvex::ChartPlatformAnalysis {
namespace {

ChartReading wealthChartsReading(const CaptureInputs& inputs, double observedAt,
                                 const std::optional<std::string>& windowTitle, ChartOCRPass& ocr) {
    // A fresh memory: a still image has no earlier scan to carry anything from.
    ChartDetectionMemory memory;
    // The memory is local, so whatever the reader stores in it is dropped on return, and repeated
    // calls on the same image start from the same empty state.
    return wealthcharts::classify(inputs.frame, inputs.sourceFrame, observedAt, memory, ocr, windowTitle);
}

Result resultOf(ChartReading reading, std::optional<ChartPlatform> platform, const ChartOCRPass& ocr) {
    // visionPasses is read from the shared pass, so under the automatic setting it counts both
    // readers' recognitions when both ran.
    return {std::move(reading.classification), std::move(reading.candidates), platform, ocr.visionPasses()};
}

}  // namespace

ChartImageAnalysisResult analyzeImage(const std::string& path, ChartPlatformSetting setting,
                                      const ChartRecognitionTools& tools) {
    // The TradingView setting hands the path straight to that reader, which does its own loading
    // and builds its own result.
    if (setting == ChartPlatformSetting::tradingview) return tradingview::analyzeImage(path, tools);
    std::shared_ptr<PixelBuffer> image;
    try {
        image = ImageFile::read(path);
    } catch (const PlatformError& error) {
        // A file that cannot be read surfaces as an invalid-payload error carrying the platform
        // error's description, not as the platform error itself.
        throw HalvexNativeError::invalidPayload(error.description());
    }
    Result result = analyzeAsCapture(image->view(), halvexEpochNow(), setting, std::nullopt, tools);
    // The catalog texts follow the platform the reading resolved to. An automatic reading that
    // found a WealthCharts position reports WealthCharts' version and requirements, and one that
    // names no platform reports both readers' texts.
    return {ChartPlatformCatalog::detectorVersion(setting, result.platform),
            std::move(result.classification.observation), std::move(result.candidates),
            ChartPlatformCatalog::requirements(setting, result.platform)};
}

Result analyzeAsCapture(const ImageView& image, double observedAt, ChartPlatformSetting setting,
                        const std::optional<std::string>& windowTitle, const ChartRecognitionTools& tools) {
    const CaptureInputs inputs = captureInputs(image);
    // One pass for both readers: the second reader reuses the first one's recognitions.
    ChartOCRPass ocr(tools);
    if (setting == ChartPlatformSetting::wealthcharts) {
        return resultOf(wealthChartsReading(inputs, observedAt, windowTitle, ocr), ChartPlatform::wealthcharts, ocr);
    }
    ChartReading tradingView = tradingview::analyzeAsCapture(inputs, observedAt, ocr);
    if (setting == ChartPlatformSetting::tradingview) return resultOf(std::move(tradingView), ChartPlatform::tradingview, ocr);

    // When the arbiter rules WealthCharts out after TradingView's reading, WealthCharts is not
    // read at all, and the TradingView reading is returned under TradingView's name whether or not
    // it detected a position.
    if (!ChartPlatformArbiter::wealthChartsMayRun(tradingView.classification.observation)) {
        return resultOf(std::move(tradingView), ChartPlatform::tradingview, ocr);
    }
    ChartReading wealthCharts = wealthChartsReading(inputs, observedAt, windowTitle, ocr);
    if (wealthCharts.classification.observation.detected) {
        return resultOf(std::move(wealthCharts), ChartPlatform::wealthcharts, ocr);
    }
    // Neither reader detected a position, so TradingView's reading stands but no platform is
    // named.
    return resultOf(std::move(tradingView), std::nullopt, ocr);
}

}  // namespace halvex::ChartPlatformAnalysis
