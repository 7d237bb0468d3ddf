/*
 * Splits a WealthCharts box role into its colour base and whether its dashed line is drawn. Any
 * role not starting with "wc-", and "wc-no-box", counts as no box.
 */
#include "core/chart/wealthcharts/WealthChartsBoxRole.h"

namespace halvex::WealthChartsChartDetector::BoxRole {

namespace {

bool isBox(const std::optional<std::string>& role) { return role && role->starts_with("wc-") && *role != noBox; }

}  // namespace

std::optional<std::string> base(const std::optional<std::string>& role) {
    if (!isBox(role)) return std::nullopt;
    // For example, "wc-limit-unlined" loses its eight-character suffix and becomes "wc-limit".
    if (role->ends_with(unlinedSuffix)) return role->substr(0, role->size() - std::string_view(unlinedSuffix).size());
    return role;
}

bool isLined(const std::optional<std::string>& role) { return isBox(role) && !role->ends_with(unlinedSuffix); }

}  // namespace halvex::WealthChartsChartDetector::BoxRole
