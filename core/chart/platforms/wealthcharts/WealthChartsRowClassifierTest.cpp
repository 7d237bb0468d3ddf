/*
 * Runs classifyRows on one or a few synthetic candidates. One test checks the single decision and
 * its detail for each kind of non-position row. Another checks the order and fields of position
 * and bracket rows beside a four-label axis. The last two check that stray texts stay out of a
 * box's label, and that a box with an unusable quantity is still marked as seen.
 */
#include <gtest/gtest.h>

#include "core/chart/platforms/wealthcharts/WealthChartsRowClassifier.h"
#include "core/chart/reading/OCRCandidateTestSamples.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex::wealthcharts {
namespace {

// A text at height y (0 bottom, 1 top), optionally inside an outlined box of `role`.
ChartOCRCandidate text(const std::string& value, double y, std::optional<std::string> role = std::nullopt,
                       double x = 0.4, double confidence = 0.9) {
    // Here y is the text's bottom, not its centre, so both the text and its badge are centred at y
    // + 0.01.
    ChartOCRCandidate candidate;
    candidate.text = value;
    candidate.confidence = confidence;
    candidate.x = x;
    candidate.y = y;
    candidate.width = 0.1;
    candidate.height = 0.02;
    candidate.visualRole = testing::visualRole(role);
    // A "wc-no-box" role, or any role without the wc- prefix, gets no badge rectangle.
    if (role && role->starts_with("wc-") && *role != "wc-no-box") {
        candidate.badgeRect = ChartNormalizedRect{x - 0.005, y - 0.005, 0.11, 0.03};
    }
    return candidate;
}

std::optional<std::string> ruleOf(const ChartCandidateDecision& decision) { return decision.rejectionReason; }

// Each case is classified alone and must leave exactly one rejection and no position. For
// instance, "Chart" in a position box has no digit, so it falls to wcAmbiguous.
TEST(WealthChartsRowClassifier, SaysForEveryRowThatIsNoPositionWhatItIs) {
    struct Case {
        ChartOCRCandidate candidate;
        ChartRejectionRule rule;
        std::optional<std::string> detail;  // checked when given
    };
    const Case cases[] = {
        {text("WealthCharts", 0.5), ChartRejectionRule::wcWatermark, "The WealthCharts watermark or window title."},
        {text("2 | +12.50pt", 0.5, "wc-position", 0.4, 0.1), ChartRejectionRule::lowConfidence, "confidence 0.10"},
        {text("2 | +12.50pt", 0.97), ChartRejectionRule::outsideChartBand, "centre y 0.980"},
        {text("2 | +12.50pt", 0.5, "wc-limit"), ChartRejectionRule::wcAmbiguous,
         "The outlined box is green (a limit order's colour), not the position's blue."},
        {text("2 | +12.50pt", 0.5, "wc-stop"), ChartRejectionRule::wcAmbiguous,
         "The outlined box is red (a stop order's colour), not the position's blue."},
        {text("2 | +12.50pt", 0.5, "wc-position-unlined"), ChartRejectionRule::wcNoDashedLine, std::nullopt},
        {text("2 | +12.50pt", 0.5), ChartRejectionRule::wcNoOutlinedBox,
         "No WealthCharts outlined order box was found around the label."},
        {text("3 | 12.50pt", 0.5, "wc-position"), ChartRejectionRule::wcUnsignedPnL, std::nullopt},
        {text("3 | +12.50", 0.5, "wc-position"), ChartRejectionRule::wcMissingUnit, std::nullopt},
        {text("Buy Mkt", 0.5), ChartRejectionRule::wcOrderPanelControl, std::nullopt},
        {text("EMA 20 close 5,012.25", 0.5), ChartRejectionRule::wcIndicatorLabel, std::nullopt},
        {text("5012.25", 0.5), ChartRejectionRule::wcMissingUnit,
         "The number carries no pt/points/$/USD unit, so it is not a live P&L."},
        {text("Sell 1 | Limit | +665.00 $", 0.5), ChartRejectionRule::wcBracketRow,
         "Sell 1 limit +665.00 USD; no outlined box, so it says nothing about the side"},
        {text("Sell 1 | Limit | +665.00 $", 0.5, "wc-limit"), ChartRejectionRule::wcBracketRow,
         "Sell 1 limit +665.00 USD"},
        {text("Chart", 0.5, "wc-position"), ChartRejectionRule::wcAmbiguous, std::nullopt},
    };
    for (const Case& c : cases) {
        const WealthChartsRows rows = classifyRows({c.candidate});
        SCOPED_TRACE(c.candidate.text + " " + (c.candidate.visualRole ? rawValue(*c.candidate.visualRole) : "no role"));
        EXPECT_TRUE(rows.positions.empty());
        ASSERT_EQ(rows.decisions.size(), 1u);
        EXPECT_FALSE(rows.decisions[0].accepted);
        EXPECT_EQ(ruleOf(rows.decisions[0]), rawValue(c.rule));
        if (c.detail) {
            EXPECT_EQ(rows.decisions[0].detail, c.detail);
        }
    }
}

// The box with confidence 0.95 scores 0.93 and comes first. The 0.6 box scores 0.72 and is logged
// as outranked.
TEST(WealthChartsRowClassifier, PositionBoxesStrongestFirstWithTheirBracketsAndAxis) {
    const std::vector<ChartOCRCandidate> frame{
        text("5,020.00", 0.8, std::nullopt, 0.95), text("5,010.00", 0.6, std::nullopt, 0.95),
        text("5,000.00", 0.4, std::nullopt, 0.95), text("4,990.00", 0.2, std::nullopt, 0.95),
        text("2 | +12.50pt", 0.5, "wc-position", 0.4, 0.95),
        text("1 | -3.00pt", 0.3, "wc-position", 0.4, 0.6),
        text("Sell 2 | Limit | +500.00 $", 0.62, "wc-limit"),
        text("Sell 2 | Stop | -250.00 $", 0.38, "wc-stop"),
    };
    const WealthChartsRows rows = classifyRows(frame);
    ASSERT_TRUE(rows.axis);
    EXPECT_EQ(rows.axis->labels.size(), 4u);
    ASSERT_EQ(rows.positions.size(), 2u);
    EXPECT_EQ(rows.positions[0].reading.quantity, 2);
    EXPECT_EQ(rows.positions[0].reading.pnl, 12.5);
    EXPECT_NEAR(rows.positions[0].confidence, 0.6 * 0.95 + 0.36, 1e-9);
    EXPECT_EQ(rows.positions[1].reading.pnl, -3);
    ASSERT_EQ(rows.brackets.size(), 2u);
    EXPECT_EQ(rows.brackets[0].reading.kind, BracketKind::limit);
    EXPECT_TRUE(rows.brackets[0].boxed);
    EXPECT_EQ(rows.brackets[0].boxKind, ChartVisualKind::boxLimit);
    // A boxed bracket is placed at its badge's centre: 0.62 - 0.005 + 0.015.
    EXPECT_NEAR(rows.brackets[0].centerY, 0.62 + 0.01, 1e-9);
    EXPECT_EQ(rows.brackets[1].reading.pnl, -250.0);

    std::size_t axisTags = 0;
    bool outranked = false;
    for (const ChartCandidateDecision& decision : rows.decisions) {
        if (ruleOf(decision) == rawValue(ChartRejectionRule::wcAxisTag)) ++axisTags;
        if (!decision.rejectionReason && decision.detail == "outranked by a stronger row (confidence 0.72)") outranked = true;
    }
    // All four price labels, commas included, fall inside the axis span and are rejected as axis
    // tags.
    EXPECT_EQ(axisTags, 4u);
    EXPECT_TRUE(outranked);
}

TEST(WealthChartsRowClassifier, AStrayTextAboveOrBelowTheBoxIsNotPartOfItsLabel) {
    // A tall text read across the candles under (or over) the box still joins the box's row.
    for (const double strayY : {0.46, 0.50}) {
        // The box behind the label spans 0.495 to 0.525 in height. The stray's centre is 0.49 at y
        // 0.46 and 0.53 at y 0.50, so in both cases it falls outside the box.
        ChartOCRCandidate stray = text("ir ie", strayY, std::nullopt, 0.38, 0.5);
        stray.width = 0.14;
        stray.height = 0.06;
        const WealthChartsRows rows = classifyRows({text("1 | +12.20pts | x", 0.5, "wc-position"), stray});
        ASSERT_EQ(rows.positions.size(), 1u) << strayY;
        EXPECT_EQ(rows.positions[0].reading.quantity, 1);
        EXPECT_EQ(rows.positions[0].reading.pnl, 12.2);
    }
}

TEST(WealthChartsRowClassifier, ALinedBoxWhoseQuantityCannotBeASizeIsStillSeen) {
    // A quantity of 0 fails the size check, and its detail is printed with four decimals.
    const WealthChartsRows rows = classifyRows({text("0 | +12.50pt", 0.5, "wc-position")});
    EXPECT_TRUE(rows.positions.empty());
    EXPECT_TRUE(rows.linedPositionBoxSeen);
    ASSERT_EQ(rows.decisions.size(), 1u);
    EXPECT_EQ(rows.decisions[0].detail, "quantity 0.0000");
}

}  // namespace
}  // namespace halvex::wealthcharts
