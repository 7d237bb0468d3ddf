/*
 * Builds labels 0.03 wide with a default height of 0.02. It checks that the right-edge prices beat
 * a shorter run of plot numbers and that signed and zero texts are left out. It also checks the
 * reported band and tallest height, that equal columns go to the rightmost, and that two labels
 * make no axis.
 */
#include <gtest/gtest.h>

#include "core/chart/platforms/wealthcharts/WealthChartsAxisColumn.h"

namespace halvex::wealthcharts {
namespace {

ChartOCRCandidate label(const std::string& text, double x, double y, double height = 0.02) {
    ChartOCRCandidate candidate;
    candidate.text = text;
    candidate.x = x;
    candidate.y = y;
    candidate.width = 0.03;
    candidate.height = height;
    return candidate;
}

TEST(WealthChartsAxisColumn, TheFullestColumnOfPricesRightmostOnATie) {
    // Prices at the right edge, a shorter run of numbers in the plot, texts that are no prices.
    const std::vector<ChartOCRCandidate> texts{
        label("5,020.00", 0.95, 0.8), label("5,010.00", 0.951, 0.6, 0.025), label("5,000.00", 0.95, 0.4),
        label("4,990.00", 0.949, 0.2), label("12", 0.3, 0.5), label("13", 0.305, 0.45), label("14", 0.31, 0.4),
        label("+12.50pt", 0.95, 0.5), label("0", 0.95, 0.1),
    };
    const auto axis = axisColumn(texts);
    ASSERT_TRUE(axis);
    ASSERT_EQ(axis->labels.size(), 4u);
    // Four axis labels remain: «+12.50pt» fails the digit rule and «0» is not above zero. The plot
    // numbers 12 to 14 form a column of only three.
    EXPECT_DOUBLE_EQ(axis->minCenterY, 0.21);
    EXPECT_DOUBLE_EQ(axis->maxCenterY, 0.81);
    EXPECT_DOUBLE_EQ(axis->maxLabelHeight, 0.025);

    // Two columns of three: the right one.
    const auto tie = axisColumn({label("1", 0.1, 0.2), label("2", 0.1, 0.4), label("3", 0.1, 0.6),
                                 label("7", 0.9, 0.2), label("8", 0.9, 0.4), label("9", 0.9, 0.6)});
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->labels.front().text, "7");
    // A column needs more than two labels to count.
    EXPECT_EQ(axisColumn({label("1", 0.9, 0.2), label("2", 0.9, 0.4)}), std::nullopt);
}

}  // namespace
}  // namespace halvex::wealthcharts
