#pragma once

#include <optional>
#include <string>

namespace halvex::WealthChartsChartDetector::BoxRole {

// The roles the pixel probe gives a text in a WealthCharts box: the box's colour, with "-unlined"
// when no dashed line leaves it, or "wc-no-box".
inline constexpr const char* position = "wc-position";
inline constexpr const char* limit = "wc-limit";
inline constexpr const char* stop = "wc-stop";
inline constexpr const char* noBox = "wc-no-box";
inline constexpr const char* unlinedSuffix = "-unlined";

// The box's colour role without "-unlined"; absent for no role, another platform's role and "wc-no-box".
std::optional<std::string> base(const std::optional<std::string>& role);
// Whether the role is a box with its dashed line.
bool isLined(const std::optional<std::string>& role);

}  // namespace halvex::WealthChartsChartDetector::BoxRole
