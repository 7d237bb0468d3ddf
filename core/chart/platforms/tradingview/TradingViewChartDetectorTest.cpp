/*
 * Tests the TradingView detector end to end on synthetic candidates in normalised frame
 * coordinates. They cover a busy frame, repeatable results across threads, the pixel-analysis
 * gate, screening by confidence and band, NaN input, ranking and ties, the decision cap,
 * protective level rules, annotation, not-detected snippets, pane rescaling and multi-pane
 * merging, and the fixed requirement and limitation texts. `positionLabel` builds the two
 * fragments a filled quantity badge and its P&L produce.
 */
#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/chart/reading/OCRCandidateTestSamples.h"

namespace halvex::tradingview {
namespace {

// A thin wrapper so each case fits on one line; an optional role string becomes the fragment's
// visual role.
ChartOCRCandidate text(const std::string& value, double x, double y, double width, double height, double confidence,
                       std::optional<std::string> role = std::nullopt) {
    return testing::ocrCandidate(value, x, y, width, height, confidence, std::move(role));
}

// The quantity badge with its P&L beside it, with the badge rectangle the pixel stage found.
std::vector<ChartOCRCandidate> positionLabel(const std::string& quantity, const std::string& pnl, double x, double y,
                                             const std::string& role, double confidence = 0.9) {
    // The badge fragment always has confidence 1.0 and the role. Its `badgeRect` extends 0.002
    // left and 0.003 up of the text box, and the P&L fragment starts 0.014 to the right.
    ChartOCRCandidate badge = text(quantity, x, y, 0.012, 0.022, 1.0, role);
    badge.badgeRect = ChartNormalizedRect{x - 0.002, y - 0.003, 0.016, 0.028};
    return {badge, text(pnl, x + 0.014, y, 0.07, 0.022, confidence)};
}

// A busy chart: legend, drawing-tool box, a take-profit above and a stop-loss below the position
// label, price-axis numbers, an order toast, a speck of low-confidence noise and an empty text.
std::vector<ChartOCRCandidate> busyFrame() {
    // Thirteen candidates, with the badge at index 5. Screening drops three of them (the legend at
    // the top, "~" and the blank text), which leaves 10 usable.
    std::vector<ChartOCRCandidate> frame{
        text("ESZ4 · 15 · CME", 0.01, 0.955, 0.12, 0.02, 0.9),
        text("4512.25", 0.95, 0.74, 0.04, 0.02, 0.95),
        text("Risk/Reward Ratio: 2.5", 0.20, 0.70, 0.10, 0.02, 0.9),
        text("Target: 25.00 (0.55%) Amount: 1250", 0.20, 0.66, 0.14, 0.02, 0.9),
        text("× +250.00 USD", 0.60, 0.62, 0.08, 0.02, 0.9),
    };
    for (const auto& fragment : positionLabel("2", "+125.50 USD", 0.60, 0.50, "active-long")) frame.push_back(fragment);
    const std::vector<ChartOCRCandidate> rest{
        text("4500.00", 0.95, 0.49, 0.04, 0.02, 0.95),
        text("× -100.00 USD", 0.60, 0.38, 0.08, 0.02, 0.9),
        text("~", 0.50, 0.30, 0.01, 0.02, 0.1),
        text("4487.75", 0.95, 0.24, 0.04, 0.02, 0.95),
        text("Order executed: Buy 1 ESZ4 at 4500.25", 0.35, 0.10, 0.30, 0.025, 0.92),
        text("  ", 0.5, 0.5, 0.01, 0.01, 0.9),
    };
    frame.insert(frame.end(), rest.begin(), rest.end());
    return frame;
}

TEST(ClassifyDetailed, ReadsThePositionOfABusyFrame) {
    const auto frame = busyFrame();
    const ChartClassification result = classifyDetailed(frame, 1'700'000'000.5, true);
    const ChartTradeObservation& observation = result.observation;

    // The accepted label comes first, then row rejections top to bottom, then the quiet filter
    // rejections last, although screening recorded those first.
    EXPECT_EQ(result.selectionLog(), (std::vector<std::string>{
                                         "selected [active-long]: 2 +125.50 USD",
                                         "rejected(no-filled-position-badge): 4512.25",
                                         "rejected(drawing-tool-statistics): Risk/Reward Ratio: 2.5",
                                         "rejected(drawing-tool-statistics): Target: 25.00 (0.55%) Amount: 1250",
                                         "rejected(no-filled-position-badge): × +250.00 USD",
                                         "rejected(no-filled-position-badge): 4500.00",
                                         "rejected(no-filled-position-badge): × -100.00 USD",
                                         "rejected(no-filled-position-badge): 4487.75",
                                         "rejected(order-toast): Order executed: Buy 1 ESZ4 at 4500.25",
                                         "rejected(outside-chart-band): ESZ4 · 15 · CME",
                                         "rejected(low-confidence): ~",
                                     }));
    EXPECT_EQ(result.decisions[0].detail,
              "position-quantity, signed-pnl, compact-position-label, money-pnl, filled-position-badge, position-line");
    // The legend starts at y 0.955 and is 0.02 tall, so its centre is 0.965, past the band.
    EXPECT_EQ(result.decisions[9].detail, "centre y 0.965");
    EXPECT_EQ(result.decisions[10].detail, "confidence 0.10");
    EXPECT_EQ(result.decisions[1].detail, explanation(ChartRejectionRule::noFilledPositionBadge));
    for (const auto& decision : result.decisions) EXPECT_FALSE(decision.pane.has_value());

    EXPECT_TRUE(observation.detected);
    EXPECT_EQ(observation.observedAt, 1'700'000'000.5);
    EXPECT_EQ(observation.position, 2);
    EXPECT_EQ(observation.pnl, 125.5);
    EXPECT_EQ(observation.currency, ChartPnLUnit::usd);
    // The blended confidence, with 0.98 for the label's shape and 0.95 for the row.
    EXPECT_NEAR(observation.confidence, 0.4 * 0.98 + 0.6 * 0.95, 1e-12);
    ASSERT_TRUE(observation.takeProfit.has_value());
    // Both protective rows lie within 0.12 across and 0.55 vertically of the label in USD, so the
    // larger (+250) becomes the target and the smaller (-100) the stop.
    EXPECT_EQ(*observation.takeProfit, (ChartProtectiveLevel{250, ChartPnLUnit::usd, "× +250.00 USD", std::nullopt}));
    ASSERT_TRUE(observation.stopLoss.has_value());
    EXPECT_EQ(*observation.stopLoss, (ChartProtectiveLevel{-100, ChartPnLUnit::usd, "× -100.00 USD", std::nullopt}));
    EXPECT_EQ(observation.textSnippets, (std::vector<std::string>{"2 +125.50 USD"}));
    EXPECT_EQ(observation.recognizedTextCount, 13);
    EXPECT_EQ(observation.selectionLog, result.selectionLog());
    // The label rectangle is the badge fragment's text box; the badge rectangle is the one the
    // pixel stage attached.
    EXPECT_EQ(observation.labelRect, (ChartNormalizedRect{0.60, 0.50, 0.012, 0.022}));
    EXPECT_EQ(observation.badgeRect, frame[5].badgeRect);
    // This long label's badge sits on side 1.
    EXPECT_EQ(observation.badgeSide, 1);
    EXPECT_TRUE(observation.positionLinePresent);
    EXPECT_FALSE(observation.pane.has_value());
    EXPECT_FALSE(observation.symbol.has_value());

    // The label's own evidence, then one log line per decision.
    ASSERT_EQ(observation.evidence.size(), 6u + result.decisions.size());
    EXPECT_EQ(observation.evidence[0], "position-quantity");
    EXPECT_EQ(observation.evidence[6], "selected [active-long]: 2 +125.50 USD");

    // Usable candidates only, tagged with the reason of the decision on their text.
    ASSERT_EQ(observation.candidates.size(), 10u);
    EXPECT_EQ(observation.candidates[0].text, "4512.25");
    EXPECT_EQ(observation.candidates[0].rejectionReason, "no-filled-position-badge");
    EXPECT_EQ(observation.candidates[1].rejectionReason, "drawing-tool-statistics");
    EXPECT_EQ(observation.candidates[5].text, "+125.50 USD");
    EXPECT_EQ(observation.candidates[5].rejectionReason, std::nullopt);
    EXPECT_EQ(observation.candidates[9].rejectionReason, "order-toast");
}

// Three threads each run the same frame 40 times, and every result must equal one computed
// beforehand.
TEST(ClassifyDetailed, ConcurrentScansShareTheCompiledPatterns) {
    const auto frame = busyFrame();
    const ChartClassification expected = classifyDetailed(frame, 1, true);
    std::vector<int> mismatches(3, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                if (!(classifyDetailed(frame, 1, true) == expected)) ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0, 0}));
}

TEST(ClassifyDetailed, TextAloneNeverConfirmsAPosition) {
    const auto label = positionLabel("2", "+125.50 USD", 0.6, 0.5, "active-long");
    const ChartClassification result = classifyDetailed(label, 10, false);
    EXPECT_FALSE(result.observation.detected);
    ASSERT_EQ(result.decisions.size(), 1u);
    EXPECT_EQ(result.decisions[0].text, "2");
    EXPECT_EQ(result.decisions[0].rejectionReason, "pixel-analysis-unavailable");
    EXPECT_EQ(result.decisions[0].detail, explanation(ChartRejectionRule::pixelAnalysisUnavailable));
    EXPECT_EQ(result.observation.evidence, (std::vector<std::string>{"rejected(pixel-analysis-unavailable): 2"}));
    EXPECT_EQ(result.observation.recognizedTextCount, 2);
    EXPECT_EQ(result.observation.candidates[0].rejectionReason, "pixel-analysis-unavailable");

    // With no candidates at all, the single decision still exists and carries an empty text.
    const ChartClassification empty = classifyDetailed(std::vector<ChartOCRCandidate>{}, 10, false);
    ASSERT_EQ(empty.decisions.size(), 1u);
    EXPECT_EQ(empty.decisions[0].text, "");
}

TEST(ClassifyDetailed, FiltersByConfidenceAndChartBand) {
    auto label = positionLabel("2", "+125.50 USD", 0.6, 0.5, "active-long");
    // 0.149 falls below the threshold, and the detail rounds it to "0.15".
    label[1].confidence = 0.149;
    auto result = classifyDetailed(label, 0, true);
    EXPECT_EQ(result.decisions.back().rejectionReason, "low-confidence");
    EXPECT_EQ(result.decisions.back().detail, "confidence 0.15");

    label[1].confidence = 0.15;
    EXPECT_TRUE(classifyDetailed(label, 0, true).observation.detected);

    // At the chart's top edge: the P&L text is dropped, the badge text stays usable.
    const auto edge = positionLabel("2", "+125.50 USD", 0.6, 0.939, "active-long");
    result = classifyDetailed(edge, 0, true);
    EXPECT_EQ(result.decisions.back().rejectionReason, "outside-chart-band");
    EXPECT_EQ(result.decisions.back().text, "+125.50 USD");
    EXPECT_EQ(result.decisions.back().detail, "centre y 0.950");
    ASSERT_EQ(result.observation.candidates.size(), 1u);
    EXPECT_EQ(result.observation.candidates[0].text, "2");

    auto both = edge;
    // Once the P&L fragment also carries the active-badge role, it survives screening and the
    // label is detected.
    both[1].visualRole = testing::visualRole("active-long");
    EXPECT_TRUE(classifyDetailed(both, 0, true).observation.detected);
}

TEST(ClassifyDetailed, NonFiniteConfidenceOrPositionIsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto label = positionLabel("2", "+125.50 USD", 0.6, 0.5, "active-long");
    // A NaN confidence is screened out as low confidence, and the reported confidence stays
    // finite.
    label[1].confidence = nan;
    auto result = classifyDetailed(label, 0, true);
    EXPECT_EQ(result.decisions.back().rejectionReason, "low-confidence");
    EXPECT_TRUE(std::isfinite(result.observation.confidence));

    label = positionLabel("2", "+125.50 USD", 0.6, 0.5, "active-long");
    // A NaN vertical position is screened out as outside the band.
    label[1].y = nan;
    result = classifyDetailed(label, 0, true);
    EXPECT_EQ(result.decisions.back().rejectionReason, "outside-chart-band");
}

TEST(ClassifyDetailed, StrongerRowWinsAndTiesKeepTheFirst) {
    std::vector<ChartOCRCandidate> frame = positionLabel("1", "+3.00 USD", 0.3, 0.70, "active-long", 0.5);
    for (const auto& f : positionLabel("2", "+6.00 USD", 0.3, 0.40, "active-long", 0.5)) frame.push_back(f);
    // Both rows get equal confidence, so the first row read keeps the lead under the strict
    // comparison.
    for (auto& fragment : frame) fragment.confidence = 0.5;
    auto result = classifyDetailed(frame, 0, true);
    EXPECT_EQ(result.observation.position, 1);
    EXPECT_NEAR(result.observation.confidence, 0.692, 1e-12);
    ASSERT_EQ(result.decisions.size(), 2u);
    // An outranked row has no rejection reason, which its log line shows as "unknown".
    EXPECT_EQ(result.decisions[1].logLine(), "rejected(unknown) [active-long]: 2 +6.00 USD");
    EXPECT_EQ(result.decisions[1].detail, "outranked by a stronger row (confidence 0.69)");
    EXPECT_EQ(result.decisions[1].rejectionReason, std::nullopt);

    // A later, stronger row displaces the earlier best, which is recorded with its own confidence.
    for (auto& f : positionLabel("3", "+9.00 USD", 0.3, 0.20, "active-long")) {
        f.confidence = 1.0;
        frame.push_back(f);
    }
    result = classifyDetailed(frame, 0, true);
    EXPECT_EQ(result.observation.position, 3);
    EXPECT_EQ(result.selectionLog(), (std::vector<std::string>{"selected [active-long]: 3 +9.00 USD",
                                                              "rejected(unknown) [active-long]: 2 +6.00 USD",
                                                              "rejected(unknown) [active-long]: 1 +3.00 USD"}));
    EXPECT_EQ(result.decisions[2].detail, "outranked by a stronger row (confidence 0.69)");
}

TEST(ClassifyDetailed, DecisionsAreCappedWithTheAcceptedFirstAndQuietOnesLast) {
    std::vector<ChartOCRCandidate> frame;
    // Six low-confidence texts, six at y 0.97 outside the band, and eight price numbers that lack
    // a badge. With the label, that makes 21 decisions, which are cut to the accepted one, the
    // eight loud ones and the first three quiet ones.
    for (int i = 0; i < 6; ++i) frame.push_back(text("noise", 0.1 + 0.1 * i, 0.3, 0.02, 0.02, 0.05));
    for (int i = 0; i < 6; ++i) frame.push_back(text("File Edit", 0.1 + 0.1 * i, 0.97, 0.02, 0.02, 0.9));
    for (int i = 0; i < 8; ++i) frame.push_back(text(std::to_string(4500 + i), 0.95, 0.1 + 0.05 * i, 0.04, 0.02, 0.9));
    for (const auto& f : positionLabel("2", "+125.50 USD", 0.6, 0.52, "active-long")) frame.push_back(f);
    const auto result = classifyDetailed(frame, 0, true);
    ASSERT_EQ(result.decisions.size(), 12u);
    EXPECT_TRUE(result.decisions[0].accepted);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(result.decisions[i].rejectionReason, "no-filled-position-badge");
    for (int i = 9; i < 12; ++i) EXPECT_EQ(result.decisions[i].rejectionReason, "low-confidence");
    EXPECT_EQ(result.observation.selectionLog.size(), 12u);
}

TEST(ClassifyDetailed, ProtectiveLevelsFollowUnitAndMarker) {
    std::vector<ChartOCRCandidate> frame = positionLabel("2", "+125.50 USD", 0.6, 0.5, "active-long");
    // Its unit is EUR while the label's is USD, so it is not a candidate level at all.
    frame.push_back(text("× +50.00 EUR", 0.6, 0.6, 0.08, 0.02, 0.9));
    auto observation = classify(frame, 0);
    EXPECT_FALSE(observation.takeProfit.has_value());
    EXPECT_FALSE(observation.stopLoss.has_value());

    // The only USD entry sits on an unfilled-order marker, so it becomes the stop although its P&L
    // is positive.
    frame.push_back(text("× +40.00 USD", 0.6, 0.3, 0.08, 0.02, 0.9, "unfilled-order"));
    observation = classify(frame, 0);
    EXPECT_FALSE(observation.takeProfit.has_value());
    ASSERT_TRUE(observation.stopLoss.has_value());
    EXPECT_EQ(observation.stopLoss->value, 40);
}

TEST(ClassifyDetailed, AProtectiveLabelIsReadPastNoiseLeftOfItOnItsRow) {
    // The stop-loss row of a long position label, as the recogniser gave it.
    const auto stopLossOf = [](const std::vector<ChartOCRCandidate>& row) {
        // A long label whose P&L text carries trailing letters; each case appends one stop-loss
        // row below it.
        std::vector<ChartOCRCandidate> frame = positionLabel("150", "-10.50USD xX", 0.6, 0.5, "active-long");
        frame.insert(frame.end(), row.begin(), row.end());
        return classify(frame, 0).stopLoss;
    };
    const struct {
        const char* what;
        std::vector<ChartOCRCandidate> row;
        std::optional<std::string> read;
    } cases[] = {
        {"candles left of it read as letters and joined to its row",
         {text("(i", 0.50, 0.44, 0.011, 0.02, 0.5), text("hi", 0.53, 0.44, 0.036, 0.02, 0.5),
          text("xX -189.00 USD", 0.585, 0.44, 0.055, 0.02, 0.72)},
         "xX -189.00 USD"},
        {"the same letters read into the label's own text", {text("Vai xX -189.00 USD", 0.585, 0.44, 0.07, 0.02, 0.7)},
         "xX -189.00 USD"},
        {"an order widget's words before the amount make it the widget's text",
         {text("Buy 1 Limit -189.00 USD", 0.585, 0.44, 0.09, 0.02, 0.7)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto stopLoss = stopLossOf(c.row);
        ASSERT_EQ(stopLoss.has_value(), c.read.has_value()) << c.what;
        if (!stopLoss) continue;
        EXPECT_EQ(stopLoss->value, -189) << c.what;
        EXPECT_EQ(stopLoss->text, *c.read) << c.what;
    }
}

TEST(ProtectiveLevels, PicksExtremesNearTheLabel) {
    const auto entry = [](double pnl, double y, double x = 0.6, std::optional<std::string> role = std::nullopt) {
        ChartLabelReading reading;
        reading.pnl = pnl;
        reading.currency = ChartPnLUnit::usd;
        // `std::to_string` writes six decimals, so the texts read like "× 30.000000 USD"; the
        // excluded text below uses the same form.
        return ProtectiveEntry{y, x, reading, "× " + std::to_string(pnl) + " USD", testing::visualRole(role)};
    };
    // Several: largest is the target, smallest the stop, whatever their signs.
    auto levels = protectiveLevels(0.5, 0.6, ChartPnLUnit::usd, "", {entry(30, 0.6), entry(80, 0.7), entry(10, 0.3)});
    EXPECT_EQ(levels.takeProfit->value, 80);
    EXPECT_EQ(levels.stopLoss->value, 10);
    // All equal: the first judged by its sign alone, even on an order marker.
    levels = protectiveLevels(0.5, 0.6, ChartPnLUnit::usd, "", {entry(20, 0.6, 0.6, "unfilled-order"), entry(20, 0.3)});
    EXPECT_EQ(levels.takeProfit->value, 20);
    EXPECT_FALSE(levels.stopLoss.has_value());
    // A zero amount alone is neither.
    levels = protectiveLevels(0.5, 0.6, ChartPnLUnit::usd, "", {entry(0, 0.6)});
    EXPECT_EQ(levels, ProtectiveLevels{});
    // Reach: 0.12 across and 0.55 up or down; the label's own text is left out.
    levels = protectiveLevels(0.5, 0.6, std::nullopt, "× -5.000000 USD",
                              {entry(-5, 0.4), entry(7, 0.5, 0.73), entry(9, 1.06, 0.6), entry(-3, 1.04, 0.71)});
    EXPECT_FALSE(levels.takeProfit.has_value());
    EXPECT_EQ(levels.stopLoss->value, -3);
    EXPECT_EQ(levels.stopLoss->text, "× -3.000000 USD");
}

TEST(Prioritised, StableTiersCappedAtTwelve) {
    std::vector<ChartCandidateDecision> decisions;
    decisions.push_back(ChartCandidateDecision::rejected("a", ChartRejectionRule::emptyText, {}, {}, {}));
    decisions.push_back(ChartCandidateDecision::rejected("b", ChartRejectionRule::stopOrder, {}, {}, {}));
    // An outranked-style decision with no reason lands in the middle tier.
    decisions.push_back({"c", false, std::nullopt, std::string("outranked"), std::nullopt, std::nullopt});
    decisions.push_back(ChartCandidateDecision::selected("d", {}, {}));
    decisions.push_back(ChartCandidateDecision::rejected("e", ChartRejectionRule::outsideChartBand, {}, {}, {}));
    std::vector<std::string> order;
    for (const auto& decision : prioritised(decisions)) order.push_back(decision.text);
    EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "c", "a", "e"}));

    // Ten more selected decisions make 15, and the result is trimmed to 12.
    for (int i = 0; i < 10; ++i) decisions.push_back(ChartCandidateDecision::selected("s", {}, {}));
    EXPECT_EQ(prioritised(decisions).size(), 12u);
}

TEST(Annotate, TagsCandidatesByDecisionText) {
    // Seventy candidates, but only the first 60 come back.
    std::vector<ChartOCRCandidate> candidates(70, text("x", 0, 0, 0, 0, 1));
    candidates[0].text = "+3.00 USD";
    candidates[1].text = "Buy";
    candidates[2].text = "kept";
    candidates[2].rejectionReason = "earlier";
    const std::vector<ChartCandidateDecision> decisions{
        ChartCandidateDecision::rejected("1 +3.00 USD", ChartRejectionRule::noPositionLine, {}, {}, {}),
        ChartCandidateDecision::rejected("Buy", ChartRejectionRule::quoteButton, {}, {}, {}),
        ChartCandidateDecision::rejected("Buy", ChartRejectionRule::limitOrder, {}, {}, {}),
        ChartCandidateDecision::selected("kept", {}, {}),
    };
    const auto annotated = annotate(candidates, decisions);
    ASSERT_EQ(annotated.size(), 60u);
    // "+3.00 USD" has no exact match and takes the reason of the row text that contains it.
    EXPECT_EQ(annotated[0].rejectionReason, "no-position-line");
    EXPECT_EQ(annotated[1].rejectionReason, "limit-order");  // the later decision on the same text
    // The selected decision on "kept" tags nothing, so the candidate's earlier reason stays.
    EXPECT_EQ(annotated[2].rejectionReason, "earlier");
    EXPECT_EQ(annotated[3].rejectionReason, std::nullopt);
    EXPECT_EQ(annotate(candidates, {}).size(), 60u);
}

TEST(NotDetected, SnippetsAreTheMostConfidentUsableTexts) {
    std::vector<ChartOCRCandidate> usable;
    // Confidences run 0.0 to 0.7; the 200-character text at 0.75 outranks them all.
    for (int i = 0; i < 8; ++i) usable.push_back(text("t" + std::to_string(i), 0.1, 0.5, 0.1, 0.02, 0.1 * i));
    usable.push_back(text(std::string(200, 'y'), 0.1, 0.5, 0.1, 0.02, 0.75));
    const auto observation = notDetected(4, std::vector<ChartOCRCandidate>(20), usable, {});
    EXPECT_FALSE(observation.detected);
    EXPECT_EQ(observation.confidence, 0);
    EXPECT_EQ(observation.recognizedTextCount, 20);
    // The long text comes first, cut to 160 characters, followed by the five next most confident
    // texts.
    EXPECT_EQ(observation.textSnippets,
              (std::vector<std::string>{std::string(160, 'y'), "t7", "t6", "t5", "t4", "t3"}));
    EXPECT_FALSE(observation.position.has_value());
}

TEST(Rescaled, ConvertsPaneCoordinatesOnlyInMultiPaneLayouts) {
    ChartOCRCandidate candidate = text("2", 0.5, 0.4, 0.2, 0.02, 1);
    candidate.badgeRect = ChartNormalizedRect{0.4, 0.39, 0.1, 0.03};
    // The second of two panes, spanning 0.5 to 1.0: x 0.5 maps to 0.5 + 0.5 × 0.5 = 0.75, widths
    // halve, and y is unchanged.
    const auto converted = rescaled({candidate}, ChartPane{1, 2, 0.5, 1.0});
    EXPECT_DOUBLE_EQ(converted[0].x, 0.75);
    EXPECT_DOUBLE_EQ(converted[0].width, 0.1);
    EXPECT_DOUBLE_EQ(converted[0].y, 0.4);
    EXPECT_DOUBLE_EQ(converted[0].badgeRect->x, 0.7);
    EXPECT_DOUBLE_EQ(converted[0].badgeRect->width, 0.05);
    // A one-pane layout leaves the candidate untouched.
    EXPECT_EQ(rescaled({candidate}, ChartPane{0, 1, 0.5, 1.0})[0], candidate);
    EXPECT_EQ(rescaled({candidate}, ChartPane{0, 2, 0.5, 0.5})[0], candidate);
}

// The left pane shows a short label and the right a long one, each with a quote button; pane
// confidences are set per call.
std::vector<ChartPaneReading> twoPanes(double leftConfidence, double rightConfidence) {
    ChartPaneReading left{ChartPane{0, 2, 0.0, 0.5}, positionLabel("1", "-3.00 USD", 0.6, 0.5, "active-short"), "ESZ4"};
    for (auto& fragment : left.candidates) fragment.confidence = leftConfidence;
    left.candidates.push_back(text("Buy", 0.1, 0.8, 0.05, 0.02, 0.9));
    ChartPaneReading right{ChartPane{1, 2, 0.5, 1.0}, positionLabel("2", "+125.50 USD", 0.6, 0.5, "active-long"),
                           "NQZ4"};
    for (auto& fragment : right.candidates) fragment.confidence = rightConfidence;
    right.candidates.push_back(text("Sell", 0.1, 0.8, 0.05, 0.02, 0.9));
    return {left, right};
}

TEST(ClassifyPanes, TracksTheStrongerPaneAndRecordsTheOther) {
    const auto panes = twoPanes(0.6, 0.9);
    const ChartClassification result = classifyDetailed(panes, 7, true);
    const ChartTradeObservation& observation = result.observation;

    EXPECT_EQ(result.selectionLog(), (std::vector<std::string>{
                                         "selected [active-long] {pane 2/2}: 2 +125.50 USD",
                                         "rejected(second-position-not-tracked) [active-short] {pane 1/2}: 1 -3.00 USD",
                                         "rejected(quote-button) {pane 1/2}: Buy",
                                         "rejected(quote-button) {pane 2/2}: Sell",
                                     }));
    // The left pane blends 0.4 × 0.98 + 0.6 × 0.6 ≈ 0.75, which loses to the right pane; it is
    // logged as seen but untracked.
    EXPECT_EQ(result.decisions[1].detail,
              "pane 1/2 also shows a position (-1 at confidence 0.75); Halvex tracks one at a time.");
    EXPECT_EQ(observation.selectionLog, result.selectionLog());
    EXPECT_TRUE(observation.detected);
    EXPECT_EQ(observation.position, 2);
    EXPECT_EQ(observation.pane, panes[1].pane);
    EXPECT_EQ(observation.symbol, "NQZ4");
    // The right pane's x 0.6 is mapped into frame coordinates as 0.5 + 0.5 × 0.6 = 0.8.
    EXPECT_NEAR(observation.labelRect->x, 0.5 + 0.5 * 0.6, 1e-12);
    EXPECT_NEAR(observation.labelRect->width, 0.5 * 0.012, 1e-12);
    EXPECT_NEAR(observation.badgeRect->x, 0.5 + 0.5 * 0.598, 1e-12);
    EXPECT_EQ(observation.recognizedTextCount, 6);
    ASSERT_EQ(observation.candidates.size(), 6u);
    // The left pane spans 0.0 to 0.5, so its badge at 0.6 maps to 0.3.
    EXPECT_NEAR(observation.candidates[0].x, 0.3, 1e-12);  // left pane's badge, now in frame coordinates
    EXPECT_NEAR(observation.candidates[3].x, 0.8, 1e-12);

    // Evidence: the label's own tags, then the merged log (the pane's own log lines are gone).
    const std::vector<std::string> expectedEvidence{
        "position-quantity", "signed-pnl", "compact-position-label", "money-pnl", "filled-position-badge",
        "position-line",     result.selectionLog()[0], result.selectionLog()[1], result.selectionLog()[2],
        result.selectionLog()[3]};
    EXPECT_EQ(observation.evidence, expectedEvidence);
}

TEST(ClassifyPanes, EqualConfidenceTracksTheLeftmostPane) {
    // With equal confidence, the left pane's short position (-1) is the one tracked.
    const auto result = classifyDetailed(twoPanes(0.9, 0.9), 7, true);
    EXPECT_EQ(result.observation.position, -1);
    EXPECT_EQ(result.observation.pane->index, 0);
    EXPECT_EQ(result.decisions[1].rejectionReason, "second-position-not-tracked");
}

TEST(ClassifyPanes, WithoutAPositionMergesEveryPane) {
    auto panes = twoPanes(0.9, 0.9);
    // Neither pane keeps a filled badge, so both labels are rejected and every pane's decisions
    // are merged.
    panes[0].candidates[0].visualRole = testing::visualRole("unfilled-order");
    panes[1].candidates[0].visualRole.reset();
    const auto result = classifyDetailed(panes, 7, true);
    EXPECT_FALSE(result.observation.detected);
    EXPECT_FALSE(result.observation.pane.has_value());
    EXPECT_FALSE(result.observation.symbol.has_value());
    EXPECT_EQ(result.observation.recognizedTextCount, 6);
    EXPECT_EQ(result.selectionLog(), (std::vector<std::string>{
                                         "rejected(quote-button) {pane 1/2}: Buy",
                                         "rejected(unfilled-order-badge) [unfilled-order] {pane 1/2}: 1 -3.00 USD",
                                         "rejected(quote-button) {pane 2/2}: Sell",
                                         "rejected(no-filled-position-badge) {pane 2/2}: 2 +125.50 USD",
                                     }));
    EXPECT_EQ(result.observation.evidence, result.selectionLog());
    // Three usable texts per pane give six snippets.
    EXPECT_EQ(result.observation.textSnippets.size(), 6u);
}

TEST(ClassifyPanes, SinglePaneLayoutKeepsCoordinatesAndLeavesPaneOffDecisions) {
    const ChartPaneReading only{ChartPane::single(), positionLabel("2", "+125.50 USD", 0.6, 0.5, "active-long"),
                                "ESZ4"};
    const auto result = classifyDetailed(std::vector<ChartPaneReading>{only}, 7, true);
    EXPECT_EQ(result.selectionLog(), (std::vector<std::string>{"selected [active-long]: 2 +125.50 USD"}));
    EXPECT_EQ(result.observation.labelRect->x, 0.6);
    EXPECT_EQ(result.observation.pane, ChartPane::single());
    EXPECT_EQ(result.observation.symbol, "ESZ4");

    // With no panes, the result is not detected and has no decisions.
    const auto none = classifyDetailed(std::vector<ChartPaneReading>{}, 7, true);
    EXPECT_FALSE(none.observation.detected);
    EXPECT_TRUE(none.decisions.empty());
}

TEST(Detector, IdentityTexts) {
    EXPECT_EQ(version(), "tradingview-position-label-v2");
    // The client lists each text as a sentence of its own.
    using ::testing::AllOf;
    using ::testing::Each;
    using ::testing::EndsWith;
    using ::testing::IsEmpty;
    using ::testing::Not;
    for (const auto* texts : {&requirements(), &limitations()}) {
        // Each text must be non-empty and end with a full stop, and no text may be repeated.
        EXPECT_THAT(*texts, Each(AllOf(Not(IsEmpty()), EndsWith("."))));
        EXPECT_EQ(std::set<std::string>(texts->begin(), texts->end()).size(), texts->size()) << "a text is repeated";
    }
    EXPECT_EQ(requirements().front(), "Capture a TradingView window rather than an entire display.");
    EXPECT_EQ(limitations()[8], "Only one position is tracked at a time. When two charts both show one, the stronger "
                                "reading wins (leftmost on a tie) and the other is recorded in the selection log as "
                                "seen but untracked.");
}

}  // namespace
}  // namespace halvex::tradingview
