/*
 * Checks that each raw visual-role text parses to the same role and prints back unchanged, and
 * that each optional-role query answers as the role's kind and line decide. It also checks that
 * unknown texts fail to parse and that a missing role answers nothing.
 */
#include "core/chart/records/ChartVisualRole.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace halvex {
namespace {

using K = ChartVisualKind;

// Each case pairs a raw text with its role and the side, outline and colour answers it should
// give. The active-badge answers are derived from whether a side is expected, so only the two
// filled badges count as active.
TEST(ChartVisualRole, EachRawValueReadsBackAsItsRoleWithItsQueries) {
    struct Case {
        const char* raw;
        ChartVisualRole role;
        std::optional<std::int64_t> side;
        bool outlinedBox;
        bool boxColour;
    };
    const Case cases[] = {
        {"active-long", {K::activeLong, true}, 1, false, false},
        {"active-short-unlined", {K::activeShort, false}, -1, false, false},
        {"unfilled-order", {K::unfilledOrder, true}, std::nullopt, false, false},
        {"ambiguous-colored-label", {K::ambiguousColoredLabel, true}, std::nullopt, false, false},
        {"no-badge", {K::noBadge, true}, std::nullopt, false, false},
        {"wc-position", {K::boxPosition, true}, std::nullopt, true, true},
        {"wc-limit-unlined", {K::boxLimit, false}, std::nullopt, true, true},
        {"wc-stop", {K::boxStop, true}, std::nullopt, true, true},
        // An outline of no known colour is a box, but not one worth reading as an order.
        {"wc-ambiguous-unlined", {K::boxAmbiguous, false}, std::nullopt, true, false},
        {"wc-no-box", {K::noBox, true}, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseChartVisualRole(c.raw), c.role) << c.raw;
        EXPECT_EQ(rawValue(c.role), c.raw) << c.raw;
        // The queries under test take an optional role, so the case's role is wrapped before
        // asking.
        const std::optional<ChartVisualRole> role = c.role;
        EXPECT_EQ(badgeSide(role), c.side) << c.raw;
        EXPECT_EQ(isActiveBadge(role), c.side.has_value()) << c.raw;
        EXPECT_EQ(isLinedActiveBadge(role), c.side.has_value() && c.role.lined) << c.raw;
        EXPECT_EQ(isOutlinedBox(role), c.outlinedBox) << c.raw;
        EXPECT_EQ(isLinedOutlinedBox(role), c.outlinedBox && c.role.lined) << c.raw;
        EXPECT_EQ(hasBoxColour(role), c.boxColour) << c.raw;
    }
}

TEST(ChartVisualRole, UnknownTextsAndNoRoleAnswerNothing) {
    // A bare suffix, an unknown name, a doubled suffix and a capitalised name must all fail, so
    // matching is exact and case-sensitive.
    for (const char* text : {"", "-unlined", "filled-position-badge", "wc-position-unlined-unlined", "Active-Long"}) {
        EXPECT_EQ(parseChartVisualRole(text), std::nullopt) << text;
    }
    const std::optional<ChartVisualRole> none;
    EXPECT_FALSE(isActiveBadge(none));
    EXPECT_FALSE(isOutlinedBox(none));
    EXPECT_EQ(badgeSide(none), std::nullopt);
    EXPECT_FALSE(hasKind(none, K::noBadge));
}

}  // namespace
}  // namespace halvex
