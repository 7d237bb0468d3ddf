/*
 * Crop recognition for the chart OCR namespace, where recognizeCrop returns an empty candidate
 * list for any arguments it gets.
 */
#include "core/chart/tradingview/ChartCropRecognizer.h"

namespace halvex::TradingViewChartOCR {

std::vector<ChartOCRCandidate> recognizeCrop(const PixelFrame::LabelCrop&, std::int64_t, std::int64_t, float,
                                             TextRecognizer&) {
    return {};
}

}  // namespace halvex::TradingViewChartOCR
