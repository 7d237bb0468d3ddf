/*
 * Tests the reporting helpers: the wording of numbers and brackets, the rank order and cap on
 * reported decisions, and the observation built for a frame without a position.
 */
#include <gtest/gtest.h>

#include "core/chart/platforms/wealthcharts/WealthChartsDecisions.h"
#include "core/chart/reading/OCRCandidateTestSamples.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex::wealthcharts {
namespace {

ChartCandidateDecision rejected(const std::string& text, ChartRejectionRule rule) {
    return ChartCandidateDecision::rejected(text, rule, std::nullopt, std::nullopt, std::nullopt);
}

TEST(WealthChartsDecisions, NumbersAndBracketsAsAPersonReadsThem) {
    EXPECT_EQ(formatted(2), "2");
    EXPECT_EQ(formatted(0.5), "0.5");
    EXPECT_EQ(formatted(-3), "-3");
    BracketReading bracket{"SELL", 1, 1, BracketKind::limit, 665.0, ChartPnLUnit::usd, "Sell 1 Limit +665.00 $"};
    // «SELL» is capitalised, quantity 1 is printed without decimals, and the positive amount gains
    // a plus.
    EXPECT_EQ(describe(bracket), "Sell 1 limit +665.00 USD");
    bracket.pnl = -40.0;
    bracket.kind = BracketKind::stopLimit;
    bracket.verb = "BUY";
    bracket.quantity = 2;
    // A negative amount keeps its own minus and gains no plus.
    EXPECT_EQ(describe(bracket), "Buy 2 stop-limit -40.00 USD");
    bracket.pnl.reset();
    EXPECT_EQ(describe(bracket), "Buy 2 stop-limit no readable amount");
}

TEST(WealthChartsDecisions, ReportedInRankOrderAndAtMostForty) {
    std::vector<ChartCandidateDecision> decisions;
    decisions.push_back(rejected("far", ChartRejectionRule::outsideChartBand));
    decisions.push_back(rejected("boxless", ChartRejectionRule::wcNoOutlinedBox));
    for (int i = 0; i < 38; ++i) decisions.push_back(rejected("row " + std::to_string(i), ChartRejectionRule::wcBracketRow));
    decisions.push_back(
        ChartCandidateDecision::selected("2 +12.50pt", testing::visualRole("wc-position"), std::nullopt));
    // Of the 41 decisions, the accepted one ranks 0, the 38 bracket rows 1, the boxless one 2 and
    // the out-of-band one 3, so the cut to 40 drops the out-of-band text.
    const auto reported = prioritised(decisions);
    ASSERT_EQ(reported.size(), 40u);
    EXPECT_TRUE(reported[0].accepted);
    EXPECT_EQ(reported[1].text, "row 0");
    EXPECT_EQ(reported[38].text, "row 37");
    EXPECT_EQ(reported[39].text, "boxless");  // the out-of-band text is the one left out
}

TEST(WealthChartsDecisions, AnUnreadFrameKeepsItsReasonsAndTopTexts) {
    std::vector<ChartOCRCandidate> candidates;
    for (const auto& [text, y] : std::vector<std::pair<std::string, double>>{
             {"WealthCharts", 0.5}, {"Sell 1 Limit", 0.7}, {"Buy  Mkt", 0.95}, {"1", 0.2}}) {
        ChartOCRCandidate candidate;
        candidate.text = text;
        candidate.y = y;
        candidates.push_back(candidate);
    }
    const std::vector<ChartCandidateDecision> decisions{
        rejected("WealthCharts", ChartRejectionRule::wcWatermark),
        rejected("Sell 1 Limit", ChartRejectionRule::wcBracketRow),
        rejected("Buy Mkt", ChartRejectionRule::wcOrderPanelControl),
    };
    // Snippets follow descending y (0.95, 0.7, 0.5, 0.2) and keep the raw text, double space
    // included.
    const auto observation = notDetected(12, candidates, candidates, decisions, true);
    EXPECT_FALSE(observation.detected);
    EXPECT_TRUE(observation.positionLinePresent);
    EXPECT_EQ(observation.observedAt, 12);
    // Four recognised texts are counted, though there are only three decisions.
    EXPECT_EQ(observation.recognizedTextCount, 4);
    EXPECT_EQ(observation.textSnippets, (std::vector<std::string>{"Buy  Mkt", "Sell 1 Limit", "WealthCharts", "1"}));
    EXPECT_EQ(observation.selectionLog.size(), 3u);
    ASSERT_EQ(observation.candidates.size(), 4u);
    EXPECT_EQ(observation.candidates[0].rejectionReason, rawValue(ChartRejectionRule::wcWatermark));
    // «Buy  Mkt» with two spaces matches the decision «Buy Mkt» only through its normalised text.
    EXPECT_EQ(observation.candidates[2].rejectionReason, rawValue(ChartRejectionRule::wcOrderPanelControl));
    // «1» is in «Sell 1 Limit»: the first decision containing it.
    EXPECT_EQ(observation.candidates[3].rejectionReason, rawValue(ChartRejectionRule::wcBracketRow));
}

}  // namespace
}  // namespace halvex::wealthcharts
