#pragma once

#include <optional>
#include <vector>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/pixels/PriceAxisMap.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/chart/records/ChartTradeObservation.h"

namespace halvex {

// One column of numbers read at the chart's right edge.
struct NumericColumn {
    double centerX = 0;                        // mean pixel column of its labels
    std::vector<PriceAxisMap::Label> labels;   // value and pixel row, in reading order

    bool operator==(const NumericColumn&) const = default;
};

struct PriceRange {
    double low = 0;
    double high = 0;

    bool operator==(const PriceRange&) const = default;
};

std::optional<PriceAxisMap> priceAxisMap(const std::vector<ChartOCRCandidate>& candidates, const PixelFrame& frame,
                                         const std::optional<ChartPane>& pane,
                                         const std::optional<ChartNormalizedRect>& badge);
std::vector<NumericColumn> numericColumns(const std::vector<ChartOCRCandidate>& candidates, const PixelFrame& frame,
                                          const std::optional<ChartPane>& pane);
// The rows between the chart's toolbar and time axis strips.
std::optional<PriceAxisMap::RowRange> chartBandRows(const PixelFrame& frame);
std::optional<PriceRange> visiblePriceRange(const PriceAxisMap& map);
// The observation with the entry price at the badge's row and the visible price range.
ChartTradeObservation withPriceAxis(const ChartTradeObservation& observation, const std::optional<PriceAxisMap>& map,
                                    const PixelFrame& frame);

}  // namespace halvex
