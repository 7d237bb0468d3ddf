/*
 * Checks the summary by substring across three cases. The first is a detected short reading with
 * most fields set and seven rejected texts. The second is a detected reading whose side and
 * point-value origins change between two calls on the same result. The third is an empty,
 * undetected reading. Each expected string includes the label padding and the trailing line feed,
 * so any change to row widths or wording fails here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/commands/ChartReadingSummary.h"

namespace halvex::client {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Sets only the text and the rejection reason; everything else keeps its default.
ChartOCRCandidate rejected(const std::string& text, const std::string& reason) {
    ChartOCRCandidate candidate;
    candidate.text = text;
    candidate.rejectionReason = reason;
    return candidate;
}

TEST(ChartReadingSummary, ShowsTheReadingAndTheCommonestRejections) {
    ChartImageAnalysisResult result;
    result.detectorVersion = "tradingview-position-label-v2";
    ChartTradeObservation& o = result.observation;
    o.detected = true;
    o.position = -3;
    o.pnl = -42.5;
    o.currency = ChartPnLUnit::usd;
    // The fields are value 120 in USD, an empty third field, and the price 4520.25 that the row
    // shows in brackets.
    o.takeProfit = ChartProtectiveLevel{120, ChartPnLUnit::usd, std::nullopt, 4520.25};
    o.symbol = "ES1!";
    o.entryPrice = 4531.5;
    o.entryPriceTolerance = 0.375;
    o.pane = ChartPane{1, 2, 0.5, 1.0};
    o.confidence = 0.914;
    result.candidates = {rejected("Buy", "order-button"), rejected("Sell", "order-button"),
                         rejected("1 +5 USD", "unfilled-badge"), rejected("x", "low-confidence"),
                         rejected("y", "low-confidence"), rejected("z", "low-confidence"), rejected("w", "empty-text")};
    const std::string text = chartReadingSummary(result);
    EXPECT_THAT(text, HasSubstr("Position detected (tradingview-position-label-v2, 7 texts read)\n"));
    // sideBasis is left unset here, so the side word comes from the sign of -3.
    EXPECT_THAT(text, HasSubstr("position     -3 (short)\n"));
    EXPECT_THAT(text, HasSubstr("P&L          -42.50 USD\n"));
    EXPECT_THAT(text, HasSubstr("take profit  +120.00 USD (at 4520.25)\n"));
    // stopLoss is never set, so its row shows only "-".
    EXPECT_THAT(text, HasSubstr("stop loss    -\n"));
    EXPECT_THAT(text, HasSubstr("symbol       ES1!\n"));
    // 4531.5 prints in {:g} form, and the tolerance 0.375 is rounded to two significant digits.
    EXPECT_THAT(text, HasSubstr("entry price  4531.5 ± 0.38\n"));
    // The test expects ChartPane{1, 2, ...} to be labelled "pane 2/2".
    EXPECT_THAT(text, HasSubstr("pane         pane 2/2\n"));
    EXPECT_THAT(text, HasSubstr("confidence   0.91\n"));
    // The three commonest reasons, most frequent first (ties alphabetically); the rest is left to --json.
    EXPECT_THAT(text, HasSubstr("rejected     low-confidence ×3, order-button ×2, empty-text ×1\n"));
    EXPECT_THAT(text, Not(HasSubstr("unfilled-badge")));
}

TEST(ChartReadingSummary, AWealthChartsReadingSaysWhereItsSideAndPointValueCameFrom) {
    ChartImageAnalysisResult result;
    result.detectorVersion = "wealthcharts-position-label-v1";
    ChartTradeObservation& o = result.observation;
    o.detected = true;
    o.position = 2;
    // An unknown basis forces "side unknown" even though the position is positive.
    o.sideBasis = ChartSideBasis::unknown;
    o.pointValue = 20;
    o.pointValueBasis = ChartPointValueBasis::brackets;
    o.inferredInstrumentRoot = "NQ";
    std::string text = chartReadingSummary(result);
    EXPECT_THAT(text, HasSubstr("position     +2 (side unknown)\n"));
    EXPECT_THAT(text, HasSubstr("side from    unknown (no bracket rows; the sign shown is a placeholder)\n"));
    EXPECT_THAT(text, HasSubstr("a point is   20 USD (from the brackets, as for NQ)\n"));

    // The same result is reused; only the changed fields should alter the rows checked next.
    o.position = -2;
    o.sideBasis = ChartSideBasis::bracketVerb;
    o.pointValueBasis = ChartPointValueBasis::instrumentTable;
    o.inferredInstrumentRoot.reset();
    text = chartReadingSummary(result);
    EXPECT_THAT(text, HasSubstr("position     -2 (short)\n"));
    EXPECT_THAT(text, HasSubstr("side from    the Buy/Sell verb of the bracket rows\n"));
    EXPECT_THAT(text, HasSubstr("a point is   20 USD (from the contract table)\n"));
}

TEST(ChartReadingSummary, AnUndetectedReadingShowsNoPositionRows) {
    ChartImageAnalysisResult result;
    result.detectorVersion = "tradingview-position-label-v2";
    const std::string text = chartReadingSummary(result);
    EXPECT_THAT(text, HasSubstr("No position detected (tradingview-position-label-v2, 0 texts read)\n"));
    // The two trailing spaces keep this from matching the heading "No position detected"; only the
    // padded row label would match.
    EXPECT_THAT(text, Not(HasSubstr("position  ")));
    EXPECT_THAT(text, HasSubstr("pane         whole frame\n"));
    EXPECT_THAT(text, HasSubstr("rejected     -\n"));
}

}  // namespace
}  // namespace halvex::client
