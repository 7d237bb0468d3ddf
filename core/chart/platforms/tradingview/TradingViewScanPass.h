#pragma once

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartDetectionMemory.h"
#include "core/chart/reading/ChartOCRPass.h"
#include "core/chart/reading/ChartReading.h"

namespace halvex::tradingview {

// The TradingView reading of one scanned frame: the pane recognition pass, then the price axis,
// and when the label is unreadable the remembered position's line, rereads and carried-forward
// values. Updates `memory`; throws only the recogniser's failure.
ChartReading classify(const PixelFrame& frame, const PixelFrame& sourceFrame, double observedAt,
                      ChartDetectionMemory& memory, ChartOCRPass& ocr);

}  // namespace halvex::tradingview
