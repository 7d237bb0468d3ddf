/*
 * Tests that makeRows groups OCR fragments into text lines, that TextRow derives its text, centre,
 * confidence, role and rectangles from those fragments, and that evaluate turns a row into either
 * an accepted ParsedPositionLabel or a RowRejection with a rule and an optional detail. The last
 * test covers the small helpers evaluate's verdicts are built from: badge side, quantity limits,
 * unit evidence and quantity formatting. All geometry is in normalised coordinates, built by the
 * local helpers below.
 */
#include "core/chart/tradingview/TextRow.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/chart/tradingview/OCRCandidateTestSamples.h"

namespace halvex::TradingViewChartDetector {
namespace {

// Every test fragment gets OCR confidence 0.9 and, unless given, a 0.05 by 0.02 box, so only
// position, text and role vary between cases.
ChartOCRCandidate fragment(const std::string& text, double x, double y, double width = 0.05, double height = 0.02,
                           std::optional<std::string> role = std::nullopt) {
    return testing::ocrCandidate(text, x, y, width, height, 0.9, std::move(role));
}

// Collects each row's joined text in the order makeRows returned the rows, so one comparison
// checks both the grouping and the ordering.
std::vector<std::string> rowTexts(const std::vector<TextRow>& rows) {
    std::vector<std::string> texts;
    for (const TextRow& row : rows) texts.push_back(row.text());
    return texts;
}

// A badge fragment holding the quantity, then the P&L text right beside it.
TextRow label(const std::string& quantity, const std::string& pnl, const std::string& role) {
    // The quantity fragment spans x 0.60 to 0.612 and the P&L starts at 0.614. Only the first
    // fragment carries the role and a badgeRect slightly larger than its text box, as a pixel
    // probe would find it.
    TextRow row;
    row.fragments.push_back(fragment(quantity, 0.60, 0.50, 0.012, 0.022, role));
    row.fragments.back().badgeRect = ChartNormalizedRect{0.598, 0.497, 0.016, 0.028};
    row.fragments.push_back(fragment(pnl, 0.614, 0.50, 0.07, 0.022));
    return row;
}

// One wide fragment holding role and optional quantityHint but no badgeRect, for labels whose
// quantity must come from the badge digits rather than the text.
TextRow single(const std::string& text, std::optional<std::string> role, std::optional<double> hint = std::nullopt) {
    TextRow row;
    row.fragments.push_back(fragment(text, 0.60, 0.50, 0.08, 0.022, std::move(role)));
    row.fragments.back().quantityHint = hint;
    return row;
}

// EXPECT rather than ASSERT records the failure without leaving the test, and a default label
// keeps the caller's field checks running.
ParsedPositionLabel accepted(const RowVerdict& verdict) {
    const auto* label = std::get_if<ParsedPositionLabel>(&verdict);
    EXPECT_NE(label, nullptr) << "expected an accepted row";
    return label != nullptr ? *label : ParsedPositionLabel{};
}

// The placeholder rejection carries the detail "not rejected", so when a row is wrongly accepted
// the caller's rule and detail comparisons also fail and show it.
RowRejection rejected(const RowVerdict& verdict) {
    const auto* rejection = std::get_if<RowRejection>(&verdict);
    EXPECT_NE(rejection, nullptr) << "expected a rejected row";
    return rejection != nullptr ? *rejection : RowRejection{ChartRejectionRule::emptyText, "not rejected"};
}

// The fragments are given right to left, yet the row reads quantity first, so a row's fragments
// are ordered by x.
TEST(MakeRows, JoinsNeighboursAndCutsAtWideGaps) {
    // «2» ends at 0.51; the P&L starts 0.005 later.
    EXPECT_EQ(rowTexts(makeRows({fragment("+125.50 USD", 0.515, 0.5, 0.08), fragment("2", 0.50, 0.5, 0.01)})),
              (std::vector<std::string>{"2 +125.50 USD"}));
    // Here the gap between 0.51 and 0.57 is 0.06, wide enough that the same two texts become
    // separate rows.
    EXPECT_EQ(rowTexts(makeRows({fragment("2", 0.50, 0.5, 0.01), fragment("+125.50 USD", 0.57, 0.5, 0.08)})),
              (std::vector<std::string>{"2", "+125.50 USD"}));
}

TEST(MakeRows, LineToleranceFollowsFragmentHeight) {
    // With height 0.02 a y offset of 0.011 still joins the fragments and 0.013 splits them, so the
    // cut-off lies between the two.
    EXPECT_EQ(makeRows({fragment("a", 0.1, 0.500), fragment("b", 0.16, 0.511)}).size(), 1u);
    EXPECT_EQ(makeRows({fragment("a", 0.1, 0.500), fragment("b", 0.16, 0.513)}).size(), 2u);
    // Tiny fragments still share a line within 0.006.
    EXPECT_EQ(makeRows({fragment("a", 0.1, 0.500, 0.01, 0.005), fragment("b", 0.111, 0.5055, 0.01, 0.005)}).size(), 1u);
}

TEST(MakeRows, TopLineFirstThenLeftToRight) {
    // Rows are expected in descending y, with the 0.90 line first and 0.20 last, and left to right
    // within the 0.60 line.
    const auto rows = makeRows({
        fragment("low", 0.1, 0.20),
        fragment("right", 0.8, 0.60),
        fragment("left", 0.1, 0.60),
        fragment("top", 0.5, 0.90),
    });
    EXPECT_EQ(rowTexts(rows), (std::vector<std::string>{"top", "left", "right", "low"}));
}

TEST(MakeRows, SurvivesNonFiniteCoordinates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One fragment has a NaN x and another a NaN y. The check counts fragments across all rows
    // rather than their order, expecting none to be lost.
    const auto rows = makeRows({fragment("a", nan, 0.5), fragment("b", 0.1, nan), fragment("c", 0.2, 0.5)});
    std::size_t fragments = 0;
    for (const TextRow& row : rows) fragments += row.fragments.size();
    EXPECT_EQ(fragments, 3u);
}

TEST(TextRow, DerivedValues) {
    // Lowering the P&L fragment's confidence to 0.5 makes the row confidence the mean of 0.9 and
    // 0.5, which is 0.7.
    TextRow row = label("2", "+125.50 USD", "active-long");
    row.fragments[1].confidence = 0.5;
    EXPECT_EQ(row.text(), "2 +125.50 USD");
    // centerY is 0.50 + 0.022 / 2. centerX is the midpoint of the badge's left edge 0.60 and the
    // P&L's right edge 0.614 + 0.07 = 0.684.
    EXPECT_NEAR(row.centerY(), 0.511, 1e-12);
    EXPECT_NEAR(row.centerX(), (0.60 + 0.684) * 0.5, 1e-12);
    EXPECT_NEAR(row.confidence(), 0.7, 1e-12);
    EXPECT_EQ(row.activeRole(), "active-long");
    EXPECT_EQ(row.badgeFragment(), &row.fragments[0]);
    // With a badge fragment present, labelRect is that fragment's own box, not the union of the
    // row.
    EXPECT_EQ(row.labelRect(), (ChartNormalizedRect{0.60, 0.50, 0.012, 0.022}));
    EXPECT_EQ(row.badgeRect(), (ChartNormalizedRect{0.598, 0.497, 0.016, 0.028}));

    TextRow plain;
    plain.fragments = {fragment("a", 0.2, 0.30, 0.1, 0.02), fragment("b", 0.35, 0.31, 0.05, 0.03)};
    EXPECT_EQ(plain.activeRole(), std::nullopt);
    // Without a badge the rect is the union: x 0.2 to 0.35 + 0.05 = 0.40 gives width 0.2, and y
    // 0.30 to 0.31 + 0.03 = 0.34 gives height 0.04.
    const ChartNormalizedRect rect = plain.labelRect();
    EXPECT_NEAR(rect.x, 0.2, 1e-12);
    EXPECT_NEAR(rect.y, 0.30, 1e-12);
    EXPECT_NEAR(rect.width, 0.2, 1e-12);
    EXPECT_NEAR(rect.height, 0.04, 1e-12);
    EXPECT_EQ(plain.badgeRect(), std::nullopt);
}

TEST(Evaluate, AcceptsCompactLabelOnALinedBadge) {
    // The text's unsigned "2" takes its sign from the short badge, giving -2.
    const auto shortLabel = accepted(evaluate(label("2", "+125.50 USD", "active-short")));
    EXPECT_EQ(shortLabel.position, -2);
    EXPECT_EQ(shortLabel.pnl, 125.5);
    EXPECT_EQ(shortLabel.currency, "USD");
    EXPECT_EQ(shortLabel.confidence, 0);
    EXPECT_EQ(shortLabel.snippet, "2 +125.50 USD");
    EXPECT_DOUBLE_EQ(shortLabel.shapeConfidence, 0.98);
    EXPECT_EQ(shortLabel.evidence,
              (std::vector<std::string>{"position-quantity", "signed-pnl", "compact-position-label", "money-pnl",
                                        "filled-position-badge", "position-line"}));

    // A short quantity printed with its minus agrees with a short badge.
    EXPECT_EQ(accepted(evaluate(label("-2", "+125.50 USD", "active-short"))).position, -2);
    // Evidence slot 3 names the P&L unit: ticks count as a price unit, not money.
    EXPECT_EQ(accepted(evaluate(label("3", "-12 ticks", "active-long"))).evidence[3], "price-unit-pnl");
}

TEST(Evaluate, RejectsCompactLabelsThatCannotBePositions) {
    struct Case {
        TextRow row;
        ChartRejectionRule rule;
        std::optional<std::string> detail;
    };
    using R = ChartRejectionRule;
    // A printed sign that agrees with a long badge, "+2", is still rejected as changeColumnPair.
    // The size details are printed with four decimals, and 2000000 lies above the 1,000,000 limit
    // checked in the helper test.
    const Case cases[] = {
        {label("2", "+125.50 USD", "active-short-unlined"), R::noPositionLine, std::nullopt},
        {label("-2", "+125.50 USD", "active-long"), R::quantityContradictsBadge,
         "OCR printed sign - but the badge is long."},
        {label("+2", "+125.50 USD", "active-short"), R::quantityContradictsBadge,
         "OCR printed sign + but the badge is short."},
        {label("+2", "+125.50 USD", "active-long"), R::changeColumnPair, std::nullopt},
        {label("4500.25", "+12.00 USD", "active-long"), R::priceLikeQuantity, "quantity 4500.2500"},
        {label("0", "+12.00 USD", "active-long"), R::zeroQuantity, "quantity 0.0000"},
        {label("2000000", "+12.00 USD", "active-long"), R::priceLikeQuantity, "quantity 2000000.0000"},
    };
    // Each case checks both rule and detail; the row text is streamed so a failure names its case.
    for (const Case& c : cases) {
        const RowRejection rejection = rejected(evaluate(c.row));
        EXPECT_EQ(rejection.rule, c.rule) << c.row.text();
        EXPECT_EQ(rejection.detail, c.detail) << c.row.text();
    }
}

TEST(Evaluate, FallsBackToTheBadgeQuantityHint) {
    // With no quantity in the text, the hint 3 becomes the position and is printed in front of the
    // snippet. shapeConfidence drops to 0.88, and the evidence opens with badge-quantity-hint and
    // has no compact-position-label.
    const auto hinted = accepted(evaluate(single("+12.50 USD", "active-long", 3)));
    EXPECT_EQ(hinted.position, 3);
    EXPECT_EQ(hinted.pnl, 12.5);
    EXPECT_DOUBLE_EQ(hinted.shapeConfidence, 0.88);
    EXPECT_EQ(hinted.snippet, "3 +12.50 USD");
    EXPECT_EQ(hinted.evidence, (std::vector<std::string>{"badge-quantity-hint", "signed-pnl", "money-pnl",
                                                         "filled-position-badge", "position-line"}));
    // The short badge signs the 1.5 hint, so the snippet starts with -1.5.
    EXPECT_EQ(accepted(evaluate(single("-4.00 EUR", "active-short", 1.5))).snippet, "-1.5 -4.00 EUR");

    struct Case {
        TextRow row;
        ChartRejectionRule rule;
        std::optional<std::string> detail;
    };
    using R = ChartRejectionRule;
    // A missing, zero or infinite hint all count as unreadable. A 150.5 hint is rejected as
    // price-like. The near-miss unit "USO" fails on the unit even though the hint is valid.
    const Case cases[] = {
        {single("+12.50 USD", "active-long"), R::quantityUnreadable, "badge-quantity-unreadable"},
        {single("+12.50 USD", "active-long", 0), R::quantityUnreadable, "badge-quantity-unreadable"},
        {single("+12.50 USD", "active-long", std::numeric_limits<double>::infinity()), R::quantityUnreadable,
         "badge-quantity-unreadable"},
        {single("+12.50 USD", "active-long-unlined", 3), R::noPositionLine, std::nullopt},
        {single("+12.50 USD", "active-long", 150.5), R::priceLikeQuantity, "quantity 150.5000"},
        {single("+12.50 USD", "active-long", 2e6), R::priceLikeQuantity, "quantity 2000000.0000"},
        {single("+12.50 USO", "active-long", 3), R::missingPnLUnit, std::nullopt},
        // Garbled labels never yield a quantity read from the text.
        {single("3 l +125.50 USD", "active-long"), R::quantityUnreadable, "badge-quantity-unreadable"},
        {single("2 t125.50 USD", "active-long", 2), R::missingPnLUnit, std::nullopt},
    };
    for (const Case& c : cases) {
        const RowRejection rejection = rejected(evaluate(c.row));
        EXPECT_EQ(rejection.rule, c.rule) << c.row.text();
        EXPECT_EQ(rejection.detail, c.detail) << c.row.text();
    }
}

TEST(Evaluate, DropsPositionLineButtonsLeftOfTheBadge) {
    TextRow row;
    // "SL" ends at 0.57, before the badge fragment starts at 0.575, so only the badge and amount
    // make the label.
    row.fragments = {fragment("SL", 0.55, 0.50, 0.02, 0.022), fragment("2", 0.575, 0.50, 0.012, 0.022, "active-long"),
                     fragment("+125.50 USD", 0.589, 0.50, 0.07, 0.022)};
    const auto label = accepted(evaluate(row));
    EXPECT_EQ(label.position, 2);
    EXPECT_EQ(label.snippet, "2 +125.50 USD");

    // The buttons, badge and amount read as one line: the words left of the badge are dropped.
    TextRow joined;
    // The badgeRect starts at 0.4396, inside the fragment that begins at 0.412, so the button
    // words before it are dropped and the short badge signs 0.02 as -0.02.
    joined.fragments = {fragment("- TP SL 0.02 -23.25USD X", 0.412, 0.21, 0.0896, 0.011, "active-short")};
    joined.fragments.front().badgeRect = ChartNormalizedRect{0.4396, 0.164, 0.016, 0.022};
    const auto read = accepted(evaluate(joined));
    EXPECT_DOUBLE_EQ(read.position, -0.02);
    EXPECT_DOUBLE_EQ(read.pnl, -23.25);
    // Button words right of where the badge starts are an order's own text and stay rejected.
    TextRow order;
    // Here the badgeRect starts exactly at the fragment's x, so "SL" is not left of the badge and
    // the stop-order rule applies.
    order.fragments = {fragment("SL 1 -120.00 USD", 0.412, 0.21, 0.0896, 0.011, "active-short")};
    order.fragments.front().badgeRect = ChartNormalizedRect{0.412, 0.164, 0.016, 0.022};
    EXPECT_EQ(rejected(evaluate(order)).rule, ChartRejectionRule::stopOrder);

    // Nothing left once the affordance is dropped: the affordance rule stands.
    EXPECT_EQ(rejected(evaluate(single("TP +250.00 USD", "active-long", 1))).rule, ChartRejectionRule::targetOrder);
    // Rules other than the affordances are final even on a badge.
    EXPECT_EQ(rejected(evaluate(single("Buy Limit 1", "active-long", 1))).rule, ChartRejectionRule::limitOrder);
}

TEST(Evaluate, WithoutActiveBadgeExplainsWhy) {
    using R = ChartRejectionRule;
    // An order text is reported as limitOrder whatever the role. A label-shaped text is rejected
    // by the badge role instead: unfilled, ambiguous or none.
    EXPECT_EQ(rejected(evaluate(single("Buy Limit 1", std::nullopt))).rule, R::limitOrder);
    EXPECT_EQ(rejected(evaluate(single("Buy Limit 1", "unfilled-order"))).rule, R::limitOrder);
    EXPECT_EQ(rejected(evaluate(single("2 +125.50 USD", "unfilled-order"))).rule, R::unfilledOrderBadge);
    EXPECT_EQ(rejected(evaluate(single("2 +125.50 USD", "ambiguous-colored-label"))).rule, R::ambiguousBadge);
    EXPECT_EQ(rejected(evaluate(single("2 +125.50 USD", "no-badge"))).rule, R::noFilledPositionBadge);
    EXPECT_EQ(rejected(evaluate(single("2 +125.50 USD", std::nullopt))).detail, std::nullopt);
}

TEST(RowHelpers, SidesQuantitiesUnitsAndFormatting) {
    // The "-unlined" suffix keeps the side of the badge colour; roles that are not active badges
    // have no side.
    EXPECT_EQ(badgeSide(std::string("active-long-unlined")), 1);
    EXPECT_EQ(badgeSide(std::string("active-short")), -1);
    EXPECT_EQ(badgeSide(std::string("unfilled-order")), std::nullopt);
    EXPECT_EQ(badgeSide(std::nullopt), std::nullopt);

    using R = ChartRejectionRule;
    // The limit with false is inclusive: 1,000,000 passes and 1,000,001 is price-like. With true
    // the cut lies between 99.5 and 100.5.
    EXPECT_EQ(quantityRejection(std::numeric_limits<double>::quiet_NaN(), false), R::quantityUnreadable);
    EXPECT_EQ(quantityRejection(0, false), R::zeroQuantity);
    EXPECT_EQ(quantityRejection(100.5, true), R::priceLikeQuantity);
    EXPECT_EQ(quantityRejection(99.5, true), std::nullopt);
    EXPECT_EQ(quantityRejection(1'000'000, false), std::nullopt);
    EXPECT_EQ(quantityRejection(1'000'001, false), R::priceLikeQuantity);

    // USD maps to money-pnl, GBP to currency-pnl and CAD to the generic unit-pnl, so these units
    // are classed differently.
    EXPECT_EQ(unitEvidence("USD"), "money-pnl");
    EXPECT_EQ(unitEvidence("GBP"), "currency-pnl");
    EXPECT_EQ(unitEvidence("PIPS"), "price-unit-pnl");
    EXPECT_EQ(unitEvidence("PERCENT"), "percent-pnl");
    EXPECT_EQ(unitEvidence("CAD"), "unit-pnl");

    // Whole numbers print without decimals and negative zero prints as "0". 0.1234567 rounds to
    // six significant digits, 0.123457.
    EXPECT_EQ(formatQuantity(2), "2");
    EXPECT_EQ(formatQuantity(-3), "-3");
    EXPECT_EQ(formatQuantity(-0.0), "0");
    EXPECT_EQ(formatQuantity(2.5), "2.5");
    EXPECT_EQ(formatQuantity(0.1234567), "0.123457");
}

}  // namespace
}  // namespace halvex::TradingViewChartDetector
