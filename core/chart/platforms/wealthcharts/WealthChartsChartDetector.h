#pragma once

#include <vector>

#include "core/chart/reading/ChartPaneMerge.h"
#include "core/chart/records/ChartClassification.h"
#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex::wealthcharts {

// Decides from the recognised, pixel-annotated texts of one WealthCharts chart whether a position
// is open: the rows are classified, and the strongest position box, if any, is assembled with its
// bracket rows. Without pixel analysis no text alone is believed. Never fails.
ChartClassification classifyDetailed(const std::vector<ChartOCRCandidate>& candidates, double observedAt,
                                     bool pixelAnalysisAvailable);
// A layout of one or more chart panes: each pane is classified on its own and the strongest
// position is tracked. When its brackets gave no dollars per point, the pane's symbol may give
// them from the contract table.
ChartClassification classifyDetailed(const std::vector<ChartPaneReading>& panes, double observedAt,
                                     bool pixelAnalysisAvailable);

}  // namespace halvex::wealthcharts
