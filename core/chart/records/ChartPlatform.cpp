/*
 * Maps the platform and platform-setting enums to their wire texts and back, and supplies a
 * placeholder symbol for each platform. Each enum case indexes a static text array by its ordinal,
 * so every array's order must match the enum declaration order. Parsing walks the matching
 * all-cases array and compares texts exactly. chartPlatformSettingStrict wraps the lenient parser
 * with an error, and fixedPlatform turns a setting into a concrete platform when the client named
 * one.
 */
#include "core/chart/records/ChartPlatform.h"

#include "core/support/HalvexNativeError.h"

namespace halvex {

namespace {

// Function-local so records built during static initialisation still find the texts.
const std::array<std::string, 2>& platformRawValues() {
    static const std::array<std::string, 2> values{"tradingview", "wealthcharts"};
    return values;
}
// Function-local so records built during static initialisation still find the texts.
const std::array<std::string, 2>& platformPlaceholderSymbols() {
    static const std::array<std::string, 2> values{"TRADINGVIEW", "WEALTHCHARTS"};
    return values;
}
// Function-local so records built during static initialisation still find the texts.
const std::array<std::string, 3>& settingRawValues() {
    static const std::array<std::string, 3> values{"auto", "tradingview", "wealthcharts"};
    return values;
}

}  // namespace

// Indexes by the enum ordinal: tradingview is 0 and gives "tradingview", and wealthcharts is 1 and
// gives "wealthcharts".
const std::string& rawValue(ChartPlatform platform) { return platformRawValues()[static_cast<std::size_t>(platform)]; }

// The comparison is exact and case-sensitive, so "TradingView" or "TRADINGVIEW" yields nullopt.
std::optional<ChartPlatform> parseChartPlatform(const std::string& text) {
    for (const auto platform : allChartPlatforms) {
        if (rawValue(platform) == text) return platform;
    }
    return std::nullopt;
}

const std::string& placeholderSymbol(ChartPlatform platform) {
    return platformPlaceholderSymbols()[static_cast<std::size_t>(platform)];
}

const std::string& rawValue(ChartPlatformSetting setting) {
    return settingRawValues()[static_cast<std::size_t>(setting)];
}

std::optional<ChartPlatformSetting> parseChartPlatformSetting(const std::string& text) {
    for (const auto setting : allChartPlatformSettings) {
        if (rawValue(setting) == text) return setting;
    }
    return std::nullopt;
}

// For example "Auto" fails the exact match and throws, with the received text quoted at the end of
// the message.
ChartPlatformSetting chartPlatformSettingStrict(const std::string& text) {
    if (const auto setting = parseChartPlatformSetting(text)) return *setting;
    throw HalvexNativeError::invalidPayload(R"(chartPlatform must be "auto", "tradingview" or "wealthcharts", not ")" +
                                            text + "\".");
}

std::optional<ChartPlatform> fixedPlatform(ChartPlatformSetting setting) {
    switch (setting) {
        case ChartPlatformSetting::automatic: return std::nullopt;
        case ChartPlatformSetting::tradingview: return ChartPlatform::tradingview;
        case ChartPlatformSetting::wealthcharts: return ChartPlatform::wealthcharts;
    }
    // The switch only falls through for a value outside the three declared cases, which is then
    // treated like automatic.
    return std::nullopt;
}

}  // namespace halvex
