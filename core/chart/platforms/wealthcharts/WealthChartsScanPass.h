#pragma once

#include <optional>
#include <string>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartDetectionMemory.h"
#include "core/chart/reading/ChartOCRPass.h"
#include "core/chart/reading/ChartReading.h"

namespace halvex::wealthcharts {

// The WealthCharts reading of one scanned frame: the pane recognition pass, the price axis, and,
// when the label cannot be read but a position was, the remembered position box found again in the
// pixels. Values are never carried forward: a box still on screen is reported as present, not read.
// Updates `memory`; throws only the recogniser's failure.
ChartReading classify(const PixelFrame& frame, const PixelFrame& sourceFrame, double observedAt,
                      ChartDetectionMemory& memory, ChartOCRPass& ocr,
                      const std::optional<std::string>& windowTitle = std::nullopt);

}  // namespace halvex::wealthcharts
