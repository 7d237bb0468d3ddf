#pragma once

#include <optional>
#include <vector>

#include "core/chart/pixels/PriceAxisMap.h"
#include "core/chart/platforms/wealthcharts/WealthChartsRowClassifier.h"
#include "core/chart/records/ChartClassification.h"

namespace halvex::wealthcharts {

// The bracket rows that belong to a position box: outlined, and centred within this far of it.
// A bracket sits at its own price, which may be anywhere on the chart, so only the column ties it
// to the box; a vertical limit lost targets placed far from a zoomed-in entry.
inline constexpr double bracketReachX = 0.12;
inline constexpr double bracketReachY = 1.0;
// The virtual axis the level prices are read on: rows per frame height, and its chart band.
inline constexpr double virtualAxisRows = 10'000;

// A price axis fitted to the column's labels on the virtual axis; absent when they do not fit.
std::optional<PriceAxisMap> virtualAxis(const WealthChartsAxisColumn& axis);

// The axis label beside a box: the one nearest the box's vertical centre among those within
// max(half the box height, 0.6 label heights) of it.
std::optional<double> entryTag(const WealthChartsAxisColumn& axis, const ChartNormalizedRect& box);

// The published reading of the strongest position box of `rows`: its side from the belonging
// bracket rows (withheld when they contradict each other or the entry), the nearest target and
// stop with their prices, the dollar value of a point, and the evidence that explains it.
ChartClassification finish(const WealthChartsRows& rows, double observedAt,
                           const std::vector<ChartOCRCandidate>& candidates);

}  // namespace halvex::wealthcharts
