/*
 * Sets the current behaviour of the reread steps. No labels are located, no label column is read,
 * and keepReadable returns an empty list. The full-resolution read, both `relative` overloads and
 * mergeReread each return the candidates or rectangle they were given, unchanged.
 */
#include "core/chart/tradingview/TradingViewLabelRereads.h"

namespace halvex::TradingViewChartOCR {

// Because this list is empty, the scan pass never finds a located badge over the found line, and
// so it always tries a reread.
std::vector<LocatedLabel> locatedLabels(const std::vector<ChartOCRCandidate>&) { return {}; }

std::vector<ChartOCRCandidate> readLabelsAtFullResolution(const std::vector<ChartOCRCandidate>& candidates,
                                                          const PixelFrame&, const std::optional<ChartPane>&, double,
                                                          std::vector<std::string>&, const ChartRecognitionTools&) {
    return candidates;
}

std::optional<LabelColumnReading> labelColumnTokens(const PixelFrame&, const PixelRect&, const PixelRect&,
                                                    const ChartRecognitionTools&) {
    return std::nullopt;
}

std::vector<ChartOCRCandidate> keepReadable(const std::vector<ChartOCRCandidate>&) { return {}; }

std::vector<ChartOCRCandidate> relative(const std::vector<ChartOCRCandidate>& candidates,
                                        const std::optional<ChartPane>&) {
    return candidates;
}

ChartNormalizedRect relative(const ChartNormalizedRect& rect, const std::optional<ChartPane>&) { return rect; }

// Returns the second argument, the existing candidates; the reread tokens in the first argument
// are not added.
std::vector<ChartOCRCandidate> mergeReread(const std::vector<ChartOCRCandidate>&,
                                           const std::vector<ChartOCRCandidate>& candidates,
                                           const ChartNormalizedRect&, const ChartNormalizedRect&, const std::string&,
                                           const std::function<std::optional<double>()>&) {
    return candidates;
}

}  // namespace halvex::TradingViewChartOCR
