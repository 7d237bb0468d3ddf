/*
 * Exercises evaluate and unitEvidence on rows built from sample fragments. Role strings such as
 * "active-short" or "active-long-unlined" choose the badge side and whether a position line was
 * seen. The cases follow the verdict's order of checks: compact labels, the rejections that rule
 * out a compact position, the fallback to the badge's quantity hint, button words beside the
 * badge, and the reasons given when no active badge is present.
 */
#include "core/chart/platforms/tradingview/TradingViewRowVerdict.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/chart/reading/TextRowTestSamples.h"

namespace halvex::tradingview {
namespace {

using testing::badgeLabelRow;
using testing::textFragment;

// One fragment at a fixed normalised place; the role may be absent, and the hint is set on that
// same fragment.
TextRow single(const std::string& text, std::optional<std::string> role, std::optional<double> hint = std::nullopt) {
    TextRow row;
    row.fragments.push_back(textFragment(text, 0.60, 0.50, 0.08, 0.022, std::move(role)));
    row.fragments.back().quantityHint = hint;
    return row;
}

// Records a failure but still returns a default label, so the remaining expectations run.
ParsedPositionLabel accepted(const RowVerdict& verdict) {
    const auto* label = std::get_if<ParsedPositionLabel>(&verdict);
    EXPECT_NE(label, nullptr) << "expected an accepted row";
    return label != nullptr ? *label : ParsedPositionLabel{};
}

// On an accepted verdict it returns a placeholder whose "not rejected" detail makes the later
// comparisons fail visibly.
RowRejection rejected(const RowVerdict& verdict) {
    const auto* rejection = std::get_if<RowRejection>(&verdict);
    EXPECT_NE(rejection, nullptr) << "expected a rejected row";
    return rejection != nullptr ? *rejection : RowRejection{ChartRejectionRule::emptyText, "not rejected"};
}

// The short badge turns the printed 2 into -2; the 0.98 shape confidence is the reading's own,
// since it lies below the ceiling.
TEST(Evaluate, AcceptsCompactLabelOnALinedBadge) {
    const auto shortLabel = accepted(evaluate(badgeLabelRow("2", "+125.50 USD", "active-short")));
    EXPECT_EQ(shortLabel.position, -2);
    EXPECT_EQ(shortLabel.pnl, 125.5);
    EXPECT_EQ(shortLabel.currency, ChartPnLUnit::usd);
    EXPECT_EQ(shortLabel.confidence, 0);
    EXPECT_EQ(shortLabel.snippet, "2 +125.50 USD");
    EXPECT_DOUBLE_EQ(shortLabel.shapeConfidence, 0.98);
    EXPECT_EQ(shortLabel.evidence,
              (std::vector<std::string>{"position-quantity", "signed-pnl", "compact-position-label", "money-pnl",
                                        "filled-position-badge", "position-line"}));

    // A short quantity printed with its minus agrees with a short badge.
    EXPECT_EQ(accepted(evaluate(badgeLabelRow("-2", "+125.50 USD", "active-short"))).position, -2);
    // A ticks amount is a price-movement unit, so the unit tag at index 3 is price-unit-pnl.
    EXPECT_EQ(accepted(evaluate(badgeLabelRow("3", "-12 ticks", "active-long"))).evidence[3], "price-unit-pnl");
}

TEST(Evaluate, RejectsCompactLabelsThatCannotBePositions) {
    struct Case {
        TextRow row;
        ChartRejectionRule rule;
        std::optional<std::string> detail;
    };
    using R = ChartRejectionRule;
    // The cases follow compactVerdict's order: unlined badge, printed sign against the side, a
    // plus sign on a long badge, then magnitudes that are price-like or zero.
    const Case cases[] = {
        {badgeLabelRow("2", "+125.50 USD", "active-short-unlined"), R::noPositionLine, std::nullopt},
        {badgeLabelRow("-2", "+125.50 USD", "active-long"), R::quantityContradictsBadge,
         "OCR printed sign - but the badge is long."},
        {badgeLabelRow("+2", "+125.50 USD", "active-short"), R::quantityContradictsBadge,
         "OCR printed sign + but the badge is short."},
        {badgeLabelRow("+2", "+125.50 USD", "active-long"), R::changeColumnPair, std::nullopt},
        {badgeLabelRow("4500.25", "+12.00 USD", "active-long"), R::priceLikeQuantity, "quantity 4500.2500"},
        {badgeLabelRow("0", "+12.00 USD", "active-long"), R::zeroQuantity, "quantity 0.0000"},
        {badgeLabelRow("2000000", "+12.00 USD", "active-long"), R::priceLikeQuantity, "quantity 2000000.0000"},
    };
    for (const Case& c : cases) {
        const RowRejection rejection = rejected(evaluate(c.row));
        EXPECT_EQ(rejection.rule, c.rule) << c.row.text();
        EXPECT_EQ(rejection.detail, c.detail) << c.row.text();
    }
}

TEST(Evaluate, FallsBackToTheBadgeQuantityHint) {
    // The amount alone holds no quantity, so the hint of 3 on the badge fragment supplies it at
    // the fixed 0.88 confidence.
    const auto hinted = accepted(evaluate(single("+12.50 USD", "active-long", 3)));
    EXPECT_EQ(hinted.position, 3);
    EXPECT_EQ(hinted.pnl, 12.5);
    EXPECT_DOUBLE_EQ(hinted.shapeConfidence, 0.88);
    EXPECT_EQ(hinted.snippet, "3 +12.50 USD");
    EXPECT_EQ(hinted.evidence, (std::vector<std::string>{"badge-quantity-hint", "signed-pnl", "money-pnl",
                                                         "filled-position-badge", "position-line"}));
    EXPECT_EQ(accepted(evaluate(single("-4.00 EUR", "active-short", 1.5))).snippet, "-1.5 -4.00 EUR");

    struct Case {
        TextRow row;
        ChartRejectionRule rule;
        std::optional<std::string> detail;
    };
    using R = ChartRejectionRule;
    // No hint, 0 and infinity are all unreadable; "USO" is no unit, so missingPnLUnit is reported
    // before the hint is looked at.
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
    // The "SL" fragment starts at x 0.55, left of the badge at 0.575, so only the badge and the
    // amount are read.
    row.fragments = {textFragment("SL", 0.55, 0.50, 0.02, 0.022),
                     textFragment("2", 0.575, 0.50, 0.012, 0.022, "active-long"),
                     textFragment("+125.50 USD", 0.589, 0.50, 0.07, 0.022)};
    const auto label = accepted(evaluate(row));
    EXPECT_EQ(label.position, 2);
    EXPECT_EQ(label.snippet, "2 +125.50 USD");

    // The buttons, badge and amount read as one line: the words left of the badge are dropped.
    TextRow joined;
    // The badge starts at 0.4396 inside one fragment spanning 0.412 to 0.5016: the words left of
    // it take about 0.31 of the box, enough room for the button words to be cut off.
    joined.fragments = {textFragment("- TP SL 0.02 -23.25USD X", 0.412, 0.21, 0.0896, 0.011, "active-short")};
    joined.fragments.front().badgeRect = ChartNormalizedRect{0.4396, 0.164, 0.016, 0.022};
    const auto read = accepted(evaluate(joined));
    EXPECT_DOUBLE_EQ(read.position, -0.02);
    EXPECT_DOUBLE_EQ(read.pnl, -23.25);
    // Button words right of where the badge starts are an order's own text and stay rejected.
    TextRow order;
    order.fragments = {textFragment("SL 1 -120.00 USD", 0.412, 0.21, 0.0896, 0.011, "active-short")};
    // With the badge at the fragment's own x, no button words can stand left of it.
    order.fragments.front().badgeRect = ChartNormalizedRect{0.412, 0.164, 0.016, 0.022};
    EXPECT_EQ(rejected(evaluate(order)).rule, ChartRejectionRule::stopOrder);

    // Nothing left once the affordance is dropped: the affordance rule stands.
    EXPECT_EQ(rejected(evaluate(single("TP +250.00 USD", "active-long", 1))).rule, ChartRejectionRule::targetOrder);
    // Rules other than the affordances are final even on a badge.
    EXPECT_EQ(rejected(evaluate(single("Buy Limit 1", "active-long", 1))).rule, ChartRejectionRule::limitOrder);
}

TEST(Evaluate, WithoutActiveBadgeExplainsWhy) {
    using R = ChartRejectionRule;
    EXPECT_EQ(rejected(evaluate(single("Buy Limit 1", std::nullopt))).rule, R::limitOrder);
    EXPECT_EQ(rejected(evaluate(single("Buy Limit 1", "unfilled-order"))).rule, R::limitOrder);
    EXPECT_EQ(rejected(evaluate(single("2 +125.50 USD", "unfilled-order"))).rule, R::unfilledOrderBadge);
    EXPECT_EQ(rejected(evaluate(single("2 +125.50 USD", "ambiguous-colored-label"))).rule, R::ambiguousBadge);
    EXPECT_EQ(rejected(evaluate(single("2 +125.50 USD", "no-badge"))).rule, R::noFilledPositionBadge);
    // The fallback reason carries no detail.
    EXPECT_EQ(rejected(evaluate(single("2 +125.50 USD", std::nullopt))).detail, std::nullopt);
}

TEST(Evaluate, UnitEvidenceNamesTheKindOfUnit) {
    EXPECT_EQ(unitEvidence(ChartPnLUnit::usd), "money-pnl");
    EXPECT_EQ(unitEvidence(ChartPnLUnit::gbp), "currency-pnl");
    EXPECT_EQ(unitEvidence(ChartPnLUnit::pips), "price-unit-pnl");
    EXPECT_EQ(unitEvidence(ChartPnLUnit::percent), "percent-pnl");
}

}  // namespace
}  // namespace halvex::tradingview
