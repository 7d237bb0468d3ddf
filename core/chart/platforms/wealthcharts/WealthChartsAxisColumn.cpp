/*
 * Picks the price axis out of recognised texts. Texts that are bare positive numbers are sorted by
 * horizontal centre and chained into columns. The fullest column of more than two labels becomes
 * the axis, reported with the vertical band its label centres span and its tallest label height. A
 * centre is a candidate's origin plus half its size.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsAxisColumn.h"

#include <algorithm>
#include <cmath>

#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/TextPattern.h"

namespace halvex::wealthcharts {

namespace {

double centerX(const ChartOCRCandidate& c) { return c.x + c.width / 2; }
double centerY(const ChartOCRCandidate& c) { return c.y + c.height / 2; }

}  // namespace

bool isNumericOnly(const std::string& text) {
    // The text must start with a digit and hold only digits, points and commas, so «+12.50pt» and
    // «-5» are refused. «0» passes here and is dropped by labelPrice.
    static const TextPattern numericOnly("^[0-9][0-9.,]*$");
    return numericOnly.firstMatch(text).has_value();
}

std::optional<double> labelPrice(const ChartOCRCandidate& candidate) {
    const std::string text = normalizedText(candidate.text);
    if (!isNumericOnly(text)) return std::nullopt;
    // The amount parser reads the separators. A text it cannot parse, or a value of 0 or below,
    // yields no price.
    const std::optional<double> value = parseAmount(text);
    if (!value || *value <= 0) return std::nullopt;
    return value;
}

std::optional<WealthChartsAxisColumn> axisColumn(const std::vector<ChartOCRCandidate>& candidates) {
    std::vector<ChartOCRCandidate> numbers;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(numbers),
                 [](const ChartOCRCandidate& candidate) { return labelPrice(candidate).has_value(); });
    // Stable sorting keeps input order among labels with equal centres.
    std::stable_sort(numbers.begin(), numbers.end(),
                     [](const ChartOCRCandidate& a, const ChartOCRCandidate& b) { return centerX(a) < centerX(b); });

    std::vector<std::vector<ChartOCRCandidate>> columns;
    for (const ChartOCRCandidate& label : numbers) {
        if (!columns.empty()) {
            const ChartOCRCandidate& previous = columns.back().back();
            // Each label is compared with the last label added to the current column, not with the
            // column's first. With label heights of 0.02 the reach is 0.012: centres 0.315, 0.32
            // and 0.325 form one column, and a label 0.3 further right starts another.
            const double reach = std::max(0.6 * std::max(label.height, previous.height), 0.01);
            if (centerX(label) - centerX(previous) <= reach) {
                columns.back().push_back(label);
                continue;
            }
        }
        columns.push_back({label});
    }
    const std::vector<ChartOCRCandidate>* chosen = nullptr;
    for (const auto& column : columns) {
        // Later columns lie further right, so a tie goes to them.
        if (column.size() > 2 && (!chosen || column.size() >= chosen->size())) chosen = &column;
    }
    if (!chosen) return std::nullopt;

    WealthChartsAxisColumn axis;
    axis.labels = *chosen;
    // Starts from the first label's centre so that min and max begin at a real value. In the test,
    // labels at y 0.2 and 0.8 with height 0.02 give 0.21 and 0.81.
    axis.minCenterY = centerY(chosen->front());
    axis.maxCenterY = axis.minCenterY;
    for (const ChartOCRCandidate& label : *chosen) {
        axis.minCenterY = std::min(axis.minCenterY, centerY(label));
        axis.maxCenterY = std::max(axis.maxCenterY, centerY(label));
        axis.maxLabelHeight = std::max(axis.maxLabelHeight, label.height);
    }
    return axis;
}

}  // namespace halvex::wealthcharts
