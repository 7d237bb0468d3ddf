#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/chart/reading/ChartRecognitionTools.h"
#include "core/chart/records/ChartClassification.h"
#include "core/chart/records/ChartImageAnalysisResult.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/chart/records/ChartPlatform.h"
#include "core/media/ImageView.h"

namespace halvex {

// One-off readings of a still image with the reader a setting selects, without detection memory.
namespace ChartPlatformAnalysis {

struct Result {
    ChartClassification classification;
    std::vector<ChartOCRCandidate> candidates;
    std::optional<ChartPlatform> platform;
    std::int64_t visionPasses = 0;

    bool operator==(const Result&) const = default;
};

// The reading of the image file at `path` (absolute or relative to the working directory). Throws
// HalvexNativeError for a missing or undecodable file, and the recogniser's failure.
ChartImageAnalysisResult analyzeImage(const std::string& path, ChartPlatformSetting setting,
                                      const ChartRecognitionTools& tools);

// One scan's readers over `image` as if it had been captured. The automatic setting reads
// TradingView first and WealthCharts only when TradingView saw neither a label nor its line; its
// result names no platform when neither detected a position.
Result analyzeAsCapture(const ImageView& image, double observedAt, ChartPlatformSetting setting,
                        const std::optional<std::string>& windowTitle, const ChartRecognitionTools& tools);

}  // namespace ChartPlatformAnalysis
}  // namespace halvex
