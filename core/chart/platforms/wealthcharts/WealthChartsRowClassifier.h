#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/chart/platforms/wealthcharts/WealthChartsAxisColumn.h"
#include "core/chart/platforms/wealthcharts/WealthChartsLabelGrammar.h"
#include "core/chart/reading/ChartCandidateScreening.h"
#include "core/chart/records/ChartCandidateDecision.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex::wealthcharts {

// A row that reads as a WealthCharts position box, in its lined blue box.
struct WealthChartsPositionCandidate {
    PositionReading reading;
    std::string text;
    ChartNormalizedRect box;        // the outlined box
    ChartNormalizedRect labelRect;  // the union of the row's texts
    std::optional<ChartVisualRole> role;
    double confidence = 0;

    bool operator==(const WealthChartsPositionCandidate&) const = default;
};

// A row that reads as a bracket order.
struct WealthChartsBracket {
    BracketReading reading;
    double centerX = 0;  // of the row's outlined box when it has one, else of the row
    double centerY = 0;
    std::optional<ChartVisualKind> boxKind;  // the box's kind, whatever its line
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

// What the WealthCharts reader adds to the shared screening of texts: the watermark is refused
// first, and a text in an outlined box is kept outside the chart band.
const ChartCandidateScreen& candidateScreen();

// Screens the candidates (watermark, low confidence, outside the chart band unless boxed), groups
// the rest into rows and decides for each row whether it is a bracket, an axis tag, a position box
// or what else, and why.
WealthChartsRows classifyRows(const std::vector<ChartOCRCandidate>& candidates);

}  // namespace halvex::wealthcharts
