/*
 * Checks how makeRows groups fragments into lines, orders them, cuts rows at gaps and copes with
 * NaN coordinates. It also checks the values a TextRow derives from the badge sample, and the
 * quantity rejection and formatting helpers. Fragments come from the sample helpers, which default
 * to width 0.05 and height 0.02.
 */
#include "core/chart/reading/TextRow.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/chart/reading/TextRowTestSamples.h"

namespace halvex {
namespace {

using testing::badgeLabelRow;
using testing::textFragment;

std::vector<std::string> rowTexts(const std::vector<TextRow>& rows) {
    std::vector<std::string> texts;
    for (const TextRow& row : rows) texts.push_back(row.text());
    return texts;
}

TEST(MakeRows, JoinsNeighboursAndCutsAtWideGaps) {
    // «2» ends at 0.51; the P&L starts 0.005 later.
    EXPECT_EQ(rowTexts(makeRows({textFragment("+125.50 USD", 0.515, 0.5, 0.08), textFragment("2", 0.50, 0.5, 0.01)})),
              (std::vector<std::string>{"2 +125.50 USD"}));
    // "2" ends at 0.51, leaving a gap of 0.06 to the P&L; the allowed gap is 2.5 × 0.02 = 0.05, so
    // the P&L becomes a second row.
    EXPECT_EQ(rowTexts(makeRows({textFragment("2", 0.50, 0.5, 0.01), textFragment("+125.50 USD", 0.57, 0.5, 0.08)})),
              (std::vector<std::string>{"2", "+125.50 USD"}));
}

// With height 0.02 the line tolerance is 0.012: centres 0.510 and 0.521 join, while 0.510 and
// 0.523 split. In the tiny case the gap 0.111 − 0.11 = 0.001 is also under the 0.012 floor, so one
// row results.
TEST(MakeRows, LineToleranceFollowsFragmentHeight) {
    EXPECT_EQ(makeRows({textFragment("a", 0.1, 0.500), textFragment("b", 0.16, 0.511)}).size(), 1u);
    EXPECT_EQ(makeRows({textFragment("a", 0.1, 0.500), textFragment("b", 0.16, 0.513)}).size(), 2u);
    // Tiny fragments still share a line within 0.006.
    EXPECT_EQ(makeRows({textFragment("a", 0.1, 0.500, 0.01, 0.005), textFragment("b", 0.111, 0.5055, 0.01, 0.005)})
                  .size(),
              1u);
}

// "left" and "right" share the 0.60 line, but the 0.65 gap between them cuts them into two rows,
// left first.
TEST(MakeRows, TopLineFirstThenLeftToRight) {
    const auto rows = makeRows({
        textFragment("low", 0.1, 0.20),
        textFragment("right", 0.8, 0.60),
        textFragment("left", 0.1, 0.60),
        textFragment("top", 0.5, 0.90),
    });
    EXPECT_EQ(rowTexts(rows), (std::vector<std::string>{"top", "left", "right", "low"}));
}

// Only the total fragment count is checked: no fragment may be lost, wherever the NaN ones land.
TEST(MakeRows, SurvivesNonFiniteCoordinates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto rows = makeRows({textFragment("a", nan, 0.5), textFragment("b", 0.1, nan), textFragment("c", 0.2, 0.5)});
    std::size_t fragments = 0;
    for (const TextRow& row : rows) fragments += row.fragments.size();
    EXPECT_EQ(fragments, 3u);
}

TEST(TextRow, DerivedValues) {
    TextRow row = badgeLabelRow("2", "+125.50 USD", "active-long");
    row.fragments[1].confidence = 0.5;
    EXPECT_EQ(row.text(), "2 +125.50 USD");
    EXPECT_NEAR(row.centerY(), 0.511, 1e-12);
    EXPECT_NEAR(row.centerX(), (0.60 + 0.684) * 0.5, 1e-12);
    EXPECT_NEAR(row.confidence(), 0.7, 1e-12);
    EXPECT_EQ(row.activeRole(), testing::visualRole("active-long"));
    EXPECT_EQ(row.badgeFragment(), &row.fragments[0]);
    EXPECT_EQ(row.labelRect(), (ChartNormalizedRect{0.60, 0.50, 0.012, 0.022}));
    EXPECT_EQ(row.badgeRect(), (ChartNormalizedRect{0.598, 0.497, 0.016, 0.028}));

    TextRow plain;
    // The bounding box runs x 0.2 to 0.4 and y 0.30 to 0.34.
    plain.fragments = {textFragment("a", 0.2, 0.30, 0.1, 0.02), textFragment("b", 0.35, 0.31, 0.05, 0.03)};
    EXPECT_EQ(plain.activeRole(), std::nullopt);
    const ChartNormalizedRect rect = plain.labelRect();
    EXPECT_NEAR(rect.x, 0.2, 1e-12);
    EXPECT_NEAR(rect.y, 0.30, 1e-12);
    EXPECT_NEAR(rect.width, 0.2, 1e-12);
    EXPECT_NEAR(rect.height, 0.04, 1e-12);
    EXPECT_EQ(plain.badgeRect(), std::nullopt);
}

TEST(RowHelpers, QuantitiesAndFormatting) {
    using R = ChartRejectionRule;
    EXPECT_EQ(quantityRejection(std::numeric_limits<double>::quiet_NaN(), false), R::quantityUnreadable);
    EXPECT_EQ(quantityRejection(0, false), R::zeroQuantity);
    // The fractional limit is inclusive: 100 and above count as a price, while a whole 1,000,000
    // is still a size.
    EXPECT_EQ(quantityRejection(100.5, true), R::priceLikeQuantity);
    EXPECT_EQ(quantityRejection(99.5, true), std::nullopt);
    EXPECT_EQ(quantityRejection(1'000'000, false), std::nullopt);
    EXPECT_EQ(quantityRejection(1'000'001, false), R::priceLikeQuantity);

    EXPECT_EQ(formatQuantity(2), "2");
    EXPECT_EQ(formatQuantity(-3), "-3");
    EXPECT_EQ(formatQuantity(-0.0), "0");
    EXPECT_EQ(formatQuantity(2.5), "2.5");
    EXPECT_EQ(formatQuantity(0.1234567), "0.123457");
}

}  // namespace
}  // namespace halvex
