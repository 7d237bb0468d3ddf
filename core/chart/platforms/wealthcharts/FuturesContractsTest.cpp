/*
 * Checks the contract table's size and its first and last rows, and symbol point values through
 * the root parser. It also checks the bracket measurement with its agreement and usable-row rules,
 * snapping to the table, and naming a root only when one is unique.
 */
#include <gtest/gtest.h>

#include "core/chart/platforms/wealthcharts/FuturesContracts.h"

namespace halvex::wealthcharts {
namespace {

TEST(FuturesContracts, TheTableAndItsDollarRows) {
    // The table has 76 rows, and the six euro rows drop out of the dollar list. The root set has
    // the same size as the table, so no root repeats.
    ASSERT_EQ(futuresContracts().size(), 76u);
    EXPECT_EQ(dollarContracts().size(), 70u);
    EXPECT_EQ(knownRoots().size(), 76u);
    EXPECT_EQ(futuresContracts().front(), (FuturesContract{"ES", 0.25, 12.5, ChartPnLUnit::usd}));
    EXPECT_EQ(futuresContracts().back(), (FuturesContract{"FGBS", 0.005, 5, ChartPnLUnit::eur}));
    EXPECT_DOUBLE_EQ(futuresContracts()[2].pointValue(), 20);  // NQ
}

TEST(FuturesContracts, PointValuesOfSymbols) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"ESZ4", 50}, {"MNQM5", 2}, {"/CLF5", 1000}, {"FDAX", 25}, {"ZNZ4", 1000}, {"AAPL", std::nullopt},
    };
    for (const auto& [symbol, value] : cases) EXPECT_EQ(pointValueForSymbol(symbol), value) << symbol;
}

TEST(FuturesContracts, BracketRowsGiveTheTablePointValueOnlyWhenTheyAgree) {
    const std::vector<BracketLevel> esBrackets{{500, ChartPnLUnit::usd, 5010}, {-250, ChartPnLUnit::usd, 4995}};
    // Both rows measure 50 (500 ÷ 10 and 250 ÷ 5), and the combined value is 750 ÷ 15 = 50.
    EXPECT_EQ(pointValueFromBrackets(5000, 1, esBrackets), 50.0);
    EXPECT_EQ(pointValueFromBrackets(5000, -2, {{1000, ChartPnLUnit::usd, 4990}}), 50.0);
    // 50 and 52 per point: 3.8 % apart.
    EXPECT_EQ(pointValueFromBrackets(5000, 1, {{500, ChartPnLUnit::usd, 5010}, {-260, ChartPnLUnit::usd, 4995}}), std::nullopt);
    // Points, a zero amount, the entry's own price and a flat position give nothing to measure.
    EXPECT_EQ(pointValueFromBrackets(5000, 1, {{10, ChartPnLUnit::points, 5010}}), std::nullopt);
    // Neither row is usable: the first has a zero amount and the second sits at the entry. So the
    // result is absent because nothing was measured, not because the rows disagree.
    EXPECT_EQ(pointValueFromBrackets(5000, 1, {{0, ChartPnLUnit::usd, 5010}, {-250, ChartPnLUnit::usd, 5000}}), std::nullopt);
    EXPECT_EQ(pointValueFromBrackets(5000, 0, esBrackets), std::nullopt);
}

TEST(FuturesContracts, MeasuredValuesSnapToTheTableAndNameARootOnlyWhenItIsUnique) {
    // 50.4 is 0.8 % from 50, inside the 1 % match tolerance. 51 is 2 % away, and −5 is refused
    // before any comparison.
    EXPECT_EQ(tableValue(50.4), 50.0);
    EXPECT_EQ(tableValue(51), std::nullopt);
    EXPECT_EQ(tableValue(-5), std::nullopt);
    EXPECT_EQ(uniqueRoot(50), std::nullopt);  // nine contracts are worth 50 a point
    EXPECT_EQ(uniqueRoot(20), "NQ");
    EXPECT_EQ(uniqueRoot(2), "MNQ");
}

}  // namespace
}  // namespace halvex::wealthcharts
