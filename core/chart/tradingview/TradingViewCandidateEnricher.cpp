#include "core/chart/tradingview/TradingViewCandidateEnricher.h"

namespace halvex::TradingViewChartOCR {

ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame&, const ChartRecognitionTools&) {
    return candidate;
}

}  // namespace halvex::TradingViewChartOCR
