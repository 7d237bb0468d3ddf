#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/chart/records/ChartPlatform.h"

namespace halvex {

// The texts a user sees about each chart reader: its version, what it needs to be visible, and what
// it cannot do, for a setting and the platform it resolved to (if any).
namespace ChartPlatformCatalog {

inline constexpr const char* unresolvedAutoDetectorVersion =
    "auto: tradingview-position-label-v2 | wealthcharts-position-label-v1";

const std::string& detectorVersion(ChartPlatform platform);
const std::vector<std::string>& requirements(ChartPlatform platform);
const std::vector<std::string>& limitations(ChartPlatform platform);

// The resolved platform's text; without one, the setting's platform's, or for `auto` both readers'.
std::string detectorVersion(ChartPlatformSetting setting, std::optional<ChartPlatform> resolved);
std::vector<std::string> requirements(ChartPlatformSetting setting, std::optional<ChartPlatform> resolved);
std::vector<std::string> limitations(ChartPlatformSetting setting, std::optional<ChartPlatform> resolved);

// A configured placeholder symbol ("TRADINGVIEW", "WEALTHCHARTS") stands for whichever platform is
// read; any other configured symbol is kept.
std::string fallbackSymbol(const std::string& configured, ChartPlatform platform);

}  // namespace ChartPlatformCatalog
}  // namespace halvex
