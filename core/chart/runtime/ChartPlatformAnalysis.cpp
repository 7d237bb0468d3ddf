#include "core/chart/runtime/ChartPlatformAnalysis.h"

#include "core/chart/tradingview/ChartOCRPass.h"
#include "core/chart/tradingview/TradingViewImageAnalysis.h"
#include "core/support/HalvexNativeError.h"

namespace halvex::ChartPlatformAnalysis {
namespace {

// Only the TradingView reader is built so far; the others must say so rather than read nothing.
void requireTradingView(ChartPlatformSetting setting) {
    if (setting == ChartPlatformSetting::tradingview) return;
    throw HalvexNativeError::invalidPayload("chartPlatform \"" + rawValue(setting) +
                                            "\" cannot be analysed by this build yet: it reads TradingView charts "
                                            "only; use \"tradingview\".");
}

}  // namespace

ChartImageAnalysisResult analyzeImage(const std::string& path, ChartPlatformSetting setting,
                                      const ChartRecognitionTools& tools) {
    requireTradingView(setting);
    return TradingViewChartOCR::analyzeImage(path, tools);
}

Result analyzeAsCapture(const ImageView& image, double observedAt, ChartPlatformSetting setting,
                        const std::optional<std::string>&, const ChartRecognitionTools& tools) {
    requireTradingView(setting);
    ChartOCRPass ocr(tools);
    ChartReading reading = TradingViewChartOCR::analyzeAsCapture(image, observedAt, ocr);
    return {std::move(reading.classification), std::move(reading.candidates), ChartPlatform::tradingview,
            ocr.visionPasses()};
}

}  // namespace halvex::ChartPlatformAnalysis
