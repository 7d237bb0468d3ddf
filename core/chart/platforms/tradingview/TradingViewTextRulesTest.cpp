#include "core/chart/platforms/tradingview/TradingViewTextRules.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace halvex::tradingview {
namespace {

using R = ChartRejectionRule;

// One or more texts for each rule. A rule whose pattern does not compile is left out of the table,
// so its texts then fall to a later rule or to none.
const std::pair<std::string, R> orderWidgetTexts[] = {
    {"Long Position", R::positionDrawingTool},
    {"short   position 1.5", R::positionDrawingTool},
    {"Risk/Reward Ratio: 2.5", R::drawingToolStatistics},
    {"Open P&L +12.00 USD", R::drawingToolStatistics},
    {"Qty 2", R::drawingToolStatistics},
    {"Target: 25.00 (0.55%) Amount: 1250", R::drawingToolStatistics},  // rule 2 comes before rule 6
    {"Order executed", R::orderToast},
    {"Sell 1 filled at 4500.25", R::orderToast},  // rule 3 comes before rule 7
    {"Buy Stop 1", R::stopOrder},
    {"S / L -40.00 USD", R::stopOrder},
    {"trailing", R::stopOrder},
    {"Buy Limit 2", R::limitOrder},  // rule 5 comes before rule 7
    {"MKT", R::limitOrder},
    {"Take-Profit +250 USD", R::targetOrder},
    {"TP", R::targetOrder},
    {"T/P 4510", R::targetOrder},
    {"Bid 4500.25", R::quoteButton},
    {"   ", R::emptyText},
    {"\u00A0\n", R::emptyText},
};

TEST(TextRejection, NamesOrderWidgetsAndDrawingTools) {
    for (const auto& [text, rule] : orderWidgetTexts) EXPECT_EQ(textRejection(text), rule) << text;
}

TEST(TextRejection, EveryRuleOfTheTableHasAnExampleText) {
    std::set<R> named;
    for (const auto& [text, rule] : orderWidgetTexts) named.insert(rule);
    for (const TextRule& entry : textRules()) EXPECT_TRUE(named.contains(entry.rule)) << rawValue(entry.rule);
}

TEST(TextRejection, LeavesLabelsAndSymbolsAlone) {
    for (const std::string text : {"2 +125.50 USD", "× -100.00 USD", "ESZ4", "Stopped", "Buyer", "4500.25"}) {
        EXPECT_EQ(textRejection(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace halvex::tradingview
