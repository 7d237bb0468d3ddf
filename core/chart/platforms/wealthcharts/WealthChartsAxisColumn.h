#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex::wealthcharts {

// The WealthCharts price axis as the text side sees it: the numeric labels of one column, and the
// band they span (centres, y growing upward) with the tallest label's height.
struct WealthChartsAxisColumn {
    std::vector<ChartOCRCandidate> labels;
    double minCenterY = 0;
    double maxCenterY = 0;
    double maxLabelHeight = 0;

    bool operator==(const WealthChartsAxisColumn&) const = default;
};

// Whether a (normalised) text is a bare number: digits, points and commas only.
bool isNumericOnly(const std::string& text);
// The price a text stands for when it is a bare number above 0.
std::optional<double> labelPrice(const ChartOCRCandidate& candidate);

// The price axis among `candidates`: numbers (only digits, points and commas, above 0) grouped
// left to right into columns whose labels stand at most 0.6 label heights (at least 0.01) apart
// horizontally; of the columns with more than two labels the fullest wins, ties to the right.
std::optional<WealthChartsAxisColumn> axisColumn(const std::vector<ChartOCRCandidate>& candidates);

}  // namespace halvex::wealthcharts
