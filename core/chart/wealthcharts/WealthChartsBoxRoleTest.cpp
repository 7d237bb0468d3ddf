/*
 * Checks base and isLined on lined, unlined and no-box roles, on another platform's tag and on no
 * role at all.
 */
#include <gtest/gtest.h>

#include "core/chart/wealthcharts/WealthChartsBoxRole.h"

namespace halvex::WealthChartsChartDetector {
namespace {

TEST(WealthChartsBoxRole, BaseAndDashedLineOfEachRole) {
    // Only lined "wc-" roles give true, while "wc-limit-unlined" keeps its base but has no line.
    // The no-box role, the foreign tag and nullopt all give no base and false.
    const std::tuple<std::optional<std::string>, std::optional<std::string>, bool> cases[] = {
        {"wc-position", "wc-position", true},
        {"wc-limit-unlined", "wc-limit", false},
        {"wc-stop", "wc-stop", true},
        {"wc-no-box", std::nullopt, false},
        {"filled-position-badge", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& [role, base, lined] : cases) {
        EXPECT_EQ(BoxRole::base(role), base) << role.value_or("(none)");
        EXPECT_EQ(BoxRole::isLined(role), lined) << role.value_or("(none)");
    }
}

}  // namespace
}  // namespace halvex::WealthChartsChartDetector
