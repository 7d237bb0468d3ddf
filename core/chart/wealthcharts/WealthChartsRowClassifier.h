#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/chart/records/ChartCandidateDecision.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/chart/wealthcharts/WealthChartsAxisColumn.h"
#include "core/chart/wealthcharts/WealthChartsLabelGrammar.h"

namespace halvex {

// A row that reads as a WealthCharts position box, in its lined blue box.
struct WealthChartsPositionCandidate {
    PositionReading reading;
    std::string text;
    ChartNormalizedRect box;        // the outlined box
    ChartNormalizedRect labelRect;  // the union of the row's texts
    std::optional<std::string> role;
    double confidence = 0;

    bool operator==(const WealthChartsPositionCandidate&) const = default;
};

// A row that reads as a bracket order.
struct WealthChartsBracket {
    BracketReading reading;
    double centerX = 0;  // of the row's outlined box when it has one, else of the row
    double centerY = 0;
    std::optional<std::string> boxRole;  // the box's base role
    bool boxed = false;
    std::string text;

    bool operator==(const WealthChartsBracket&) const = default;
};

// What the rows of one WealthCharts frame are: the position boxes (strongest first), the bracket
// rows, the price axis, and a decision for every row that is not the position.
struct WealthChartsRows {
    std::vector<WealthChartsPositionCandidate> positions;
    std::vector<WealthChartsBracket> brackets;
    std::optional<WealthChartsAxisColumn> axis;
    std::vector<ChartOCRCandidate> usable;
    std::vector<ChartCandidateDecision> decisions;
    bool linedPositionBoxSeen = false;  // a lined position box whose quantity could not be a size

    bool operator==(const WealthChartsRows&) const = default;
};

namespace WealthChartsChartDetector {

// Screens the candidates (watermark, low confidence, outside the chart band unless boxed), groups
// the rest into rows and decides for each row whether it is a bracket, an axis tag, a position box
// or what else, and why.
WealthChartsRows classifyRows(const std::vector<ChartOCRCandidate>& candidates);

}  // namespace WealthChartsChartDetector
}  // namespace halvex
