/*
 * Tests finish() on small synthetic frames built from OCR candidates. chart() adds four numeric
 * price labels at the right edge and a "1 | +5.00pt" row in a wc-position box centred at height
 * 0.4. Each test then adds bracket rows, runs classifyRows and then finish at time 7. The checks
 * cover the side read from the bracket verbs, the nearest target and stop with their prices, the
 * point value, the evidence tags, and the rejection decisions logged for contradictory or extra
 * brackets.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/chart/platforms/wealthcharts/WealthChartsPositionAssembly.h"
#include "core/chart/reading/OCRCandidateTestSamples.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex::wealthcharts {
namespace {

// A text centred at height `centerY` (0 bottom, 1 top), in an outlined box when it has a role.
ChartOCRCandidate text(const std::string& value, double centerY, std::optional<std::string> role = std::nullopt,
                       double x = 0.4) {
    ChartOCRCandidate candidate;
    candidate.text = value;
    candidate.confidence = 0.9;
    candidate.x = x;
    // The text's bottom is half its 0.02 height below centerY, so its centre lands exactly on
    // centerY; the badge below is likewise centred on (x + 0.05, centerY).
    candidate.y = centerY - 0.01;
    candidate.width = 0.1;
    candidate.height = 0.02;
    candidate.visualRole = testing::visualRole(role);
    // The badge spans x - 0.005 to x + 0.105 horizontally and centerY ± 0.015 vertically, so it
    // just encloses the text.
    if (role) candidate.badgeRect = ChartNormalizedRect{x - 0.005, centerY - 0.015, 0.11, 0.03};
    return candidate;
}

// Prices on the right edge: 5000 at the box's height 0.4, 50 a unit of height.
std::vector<ChartOCRCandidate> chart(std::vector<ChartOCRCandidate> rows) {
    // Each 0.2 of height is 10 points, so a row at 0.6 reads 5010 and a row at 0.3 reads 4995 on
    // this axis.
    for (const auto& [price, y] : std::vector<std::pair<const char*, double>>{
             {"5020.00", 0.8}, {"5010.00", 0.6}, {"5000.00", 0.4}, {"4990.00", 0.2}}) {
        rows.push_back(text(price, y, std::nullopt, 0.95));
    }
    rows.push_back(text("1 | +5.00pt", 0.4, "wc-position"));
    return rows;
}

// The EXPECT guards that classifyRows found a position box, since finish reads the strongest one.
ChartClassification read(const std::vector<ChartOCRCandidate>& candidates) {
    const WealthChartsRows rows = classifyRows(candidates);
    EXPECT_FALSE(rows.positions.empty());
    return finish(rows, 7, candidates);
}

bool hasEvidence(const ChartTradeObservation& observation, const std::string& tag) {
    return std::find(observation.evidence.begin(), observation.evidence.end(), tag) != observation.evidence.end();
}

// Sell brackets exit a long, so the position is +1. The limit at 0.6 is 10 points above the entry
// for +200 $, and the stop at 0.3 is 5 points below for -100 $. Both give 20 dollars a point, the
// value the test expects to yield the NQ root.
TEST(WealthChartsPositionAssembly, SideLevelsAndPointValueFromTheBracketRows) {
    const ChartTradeObservation observation = read(chart({text("Sell 1 | Limit | +200.00 $", 0.6, "wc-limit"),
                                                          text("Sell 1 | Stop | -100.00 $", 0.3, "wc-stop")}))
                                                   .observation;
    ASSERT_TRUE(observation.detected);
    EXPECT_EQ(observation.position, 1);
    EXPECT_EQ(observation.sideBasis, ChartSideBasis::bracketVerb);
    EXPECT_EQ(observation.badgeSide, 1);
    EXPECT_EQ(observation.pnl, 5);
    EXPECT_EQ(observation.currency, ChartPnLUnit::points);
    ASSERT_TRUE(observation.takeProfit && observation.stopLoss);
    EXPECT_EQ(observation.takeProfit->value, 200);
    EXPECT_NEAR(*observation.takeProfit->price, 5010, 1e-6);
    EXPECT_NEAR(*observation.stopLoss->price, 4995, 1e-6);
    EXPECT_EQ(observation.pointValue, 20.0);
    EXPECT_EQ(observation.pointValueBasis, ChartPointValueBasis::brackets);
    EXPECT_EQ(observation.inferredInstrumentRoot, "NQ");
    for (const char* tag : {"wc-outlined-box", "wc-dashed-line", "position-quantity", "signed-pnl", "price-unit-pnl",
                            "side-bracket-verb", "wc-entry-tag-agrees"}) {
        EXPECT_TRUE(hasEvidence(observation, tag)) << tag;
    }
    EXPECT_FALSE(observation.priceAxisReadable);
    EXPECT_TRUE(observation.positionLinePresent);
}

// Buy brackets mean a short (-1). The limit at 0.02 and the stop at 0.99 lie far below and above
// the entry at 0.4, yet they still belong to it, because the vertical reach of 1.0 covers the
// whole frame.
TEST(WealthChartsPositionAssembly, ABracketFarAboveOrBelowTheEntryStillBelongsToIt) {
    const ChartTradeObservation observation = read(chart({text("Buy 1 | Limit | +620.00 $", 0.02, "wc-limit"),
                                                          text("Buy 1 | Stop | -160.00 $", 0.99, "wc-stop")}))
                                                   .observation;
    EXPECT_EQ(observation.position, -1);
    ASSERT_TRUE(observation.takeProfit && observation.stopLoss);
    EXPECT_EQ(observation.takeProfit->value, 620);
    EXPECT_EQ(observation.stopLoss->value, -160);
}

// The bracket's box centre x is 0.75, against the position box's 0.45. That 0.3 gap exceeds
// bracketReachX (0.12), so no bracket belongs and the side falls back to unknown.
TEST(WealthChartsPositionAssembly, WithoutBracketsTheSideIsUnknownAndThePlaceholderPositive) {
    const ChartTradeObservation observation =
        read(chart({text("Sell 1 | Limit | +200.00 $", 0.6, "wc-limit", 0.7)})).observation;  // too far aside
    EXPECT_EQ(observation.position, 1);
    EXPECT_EQ(observation.sideBasis, ChartSideBasis::unknown);
    EXPECT_EQ(observation.badgeSide, std::nullopt);
    EXPECT_EQ(observation.takeProfit, std::nullopt);
    EXPECT_TRUE(hasEvidence(observation, "side-unknown"));
}

TEST(WealthChartsPositionAssembly, AWorkingOrderBesideThePositionSaysNothingAboutItsSide) {
    // A working order shows its price where a bracket shows its amount; its verb is its own.
    const std::pair<std::vector<ChartOCRCandidate>, std::optional<std::int64_t>> cases[] = {
        {{text("Buy 2 | Stop | 2,247.5 i", 0.7, "wc-stop"), text("Sell 1 | Stop | -100.00 $", 0.3, "wc-stop")}, 1},
        {{text("Sell 2 | Limit | 2,585.3 4", 0.3, "wc-limit"), text("Buy 1 | Stop | -100.00 $", 0.6, "wc-stop")}, -1},
        {{text("Buy 1 | Stop | 2,152.1", 0.6, "wc-stop")}, std::nullopt},
    };
    // The first two cases take their side only from the amount-bearing bracket. In the third there
    // is only a working order, so the side is absent and the position falls back to +1.
    for (const auto& [rows, side] : cases) {
        const ChartTradeObservation observation = read(chart(rows)).observation;
        ASSERT_TRUE(observation.detected) << rows.front().text;
        EXPECT_EQ(observation.badgeSide, side) << rows.front().text;
        EXPECT_EQ(observation.position, side.value_or(1)) << rows.front().text;
    }
}

TEST(WealthChartsPositionAssembly, ContradictoryBracketsWithholdThePosition) {
    const std::pair<std::vector<ChartOCRCandidate>, std::string> cases[] = {
        {{text("Sell 1 | Limit | +200.00 $", 0.3, "wc-limit")},
         "Sell 1 limit +200.00 USD sits below the entry, which contradicts its Sell side."},
        {{text("Buy 1 | Stop | -100.00 $", 0.3, "wc-stop")},
         "Buy 1 stop -100.00 USD sits below the entry, which contradicts its Buy side."},
        {{text("Sell 1 | Limit | +200.00 $", 0.6, "wc-limit"), text("Buy 1 | Stop | -100.00 $", 0.6 + 0.1, "wc-stop")},
         "Bracket rows carry both Buy and Sell verbs."},
    };
    // In the first two cases the bracket lies below the entry at 0.4 on the wrong side for its
    // verb. In the third, the bracket verbs disagree with each other.
    for (const auto& [brackets, detail] : cases) {
        const ChartClassification classification = read(chart(brackets));
        EXPECT_FALSE(classification.observation.detected) << detail;
        // The position line is still reported as present even though the observation is withheld.
        EXPECT_TRUE(classification.observation.positionLinePresent);
        const auto conflict = std::find_if(classification.decisions.begin(), classification.decisions.end(),
                                           [](const ChartCandidateDecision& d) {
                                               return d.rejectionReason == rawValue(ChartRejectionRule::wcSideConflict);
                                           });
        ASSERT_NE(conflict, classification.decisions.end()) << detail;
        EXPECT_EQ(conflict->detail, detail);
    }
}

// The +400 limit at 0.8 is further from the entry than the +200 one at 0.6. The nearer one sits in
// a wc-stop box, and the Sell 2 stop disagrees with the position's quantity of 1.
TEST(WealthChartsPositionAssembly, TheNearestTargetIsReportedAndTheOthersLogged) {
    const ChartClassification classification = read(chart({text("Sell 1 | Limit | +400.00 $", 0.8, "wc-limit"),
                                                            text("Sell 1 | Limit | +200.00 $", 0.6, "wc-stop"),
                                                            text("Sell 2 | Stop | -100.00 $", 0.3, "wc-stop")}));
    const ChartTradeObservation& observation = classification.observation;
    ASSERT_TRUE(observation.takeProfit);
    EXPECT_EQ(observation.takeProfit->value, 200);
    EXPECT_TRUE(hasEvidence(observation, "wc-bracket-colour-disagrees"));  // the target sits in a red box
    const auto detailOf = [&](ChartRejectionRule rule) -> std::optional<std::string> {
        for (const auto& d : classification.decisions) {
            if (d.rejectionReason == rawValue(rule)) return d.detail;
        }
        return std::nullopt;
    };
    EXPECT_EQ(detailOf(ChartRejectionRule::wcExtraBracket),
              "Sell 1 limit +400.00 USD is further from the entry than the reported one.");
    EXPECT_EQ(detailOf(ChartRejectionRule::wcBracketQuantityMismatch), "bracket quantity 2, position quantity 1");
    // The first decision is expected to be the accepted one, ahead of every logged rejection.
    EXPECT_TRUE(classification.decisions.front().accepted);
}

}  // namespace
}  // namespace halvex::wealthcharts
