/*
 * Pins the raw text of each chart vocabulary case in declaration order, the platform each setting
 * fixes, each platform's placeholder symbol, and the exact error the strict setting parse raises
 * for a refused value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chart/records/ChartPlatform.h"
#include "core/chart/records/ChartPnLUnit.h"
#include "core/chart/records/ChartPointValueBasis.h"
#include "core/chart/records/ChartSideBasis.h"
#include "core/support/HalvexNativeError.h"

namespace halvex {
namespace {

// Walks the all-cases array and the expected texts side by side, so a case added, removed or
// reordered without its text fails. Both directions are checked, and an empty text and an
// uppercase one must not parse.
template <typename E, std::size_t N, typename Parse>
void expectRawValues(const std::array<E, N>& cases, const std::vector<std::string>& expected, Parse parse) {
    ASSERT_EQ(N, expected.size());
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(rawValue(cases[i]), expected[i]);
        EXPECT_EQ(parse(expected[i]), cases[i]);
    }
    EXPECT_EQ(parse(""), std::nullopt);
    EXPECT_EQ(parse("TRADINGVIEW"), std::nullopt);  // raw values are case-sensitive
}

// The setting vocabulary spells automatic as "auto", and side bases are hyphenated, so the
// camel-case spelling checked below is refused.
TEST(ChartVocabularies, CasesInOrderWithTheirRawValues) {
    expectRawValues(allChartPlatforms, {"tradingview", "wealthcharts"}, parseChartPlatform);
    expectRawValues(allChartPlatformSettings, {"auto", "tradingview", "wealthcharts"}, parseChartPlatformSetting);
    expectRawValues(allChartSideBases, {"badge-colour", "bracket-verb", "last-price", "unknown"},
                    parseChartSideBasis);
    expectRawValues(allChartPointValueBases, {"brackets", "instrument-table"}, parseChartPointValueBasis);
    expectRawValues(allChartPnLUnits, {"USD", "EUR", "GBP", "TICKS", "PIPS", "POINTS", "PERCENT"},
                    parseChartPnLUnit);
    EXPECT_EQ(parseChartSideBasis("badgeColour"), std::nullopt);
}

TEST(ChartVocabularies, FixedPlatformAndPlaceholderSymbol) {
    // Only the automatic setting leaves the platform open; each fixed setting resolves to its own
    // platform.
    EXPECT_EQ(fixedPlatform(ChartPlatformSetting::automatic), std::nullopt);
    EXPECT_EQ(fixedPlatform(ChartPlatformSetting::tradingview), ChartPlatform::tradingview);
    EXPECT_EQ(fixedPlatform(ChartPlatformSetting::wealthcharts), ChartPlatform::wealthcharts);
    EXPECT_EQ(placeholderSymbol(ChartPlatform::tradingview), "TRADINGVIEW");
    EXPECT_EQ(placeholderSymbol(ChartPlatform::wealthcharts), "WEALTHCHARTS");
}

TEST(ChartVocabularies, StrictSettingParseNamesTheRefusedValue) {
    EXPECT_EQ(chartPlatformSettingStrict("auto"), ChartPlatformSetting::automatic);
    EXPECT_EQ(chartPlatformSettingStrict("wealthcharts"), ChartPlatformSetting::wealthcharts);
    // Wrong case, an empty text, a leading space and an embedded quote are all refused, and the
    // message quotes the value exactly as given.
    for (const std::string refused : {"Auto", "TradingView", "", " tradingview", "trading\"view"}) {
        try {
            chartPlatformSettingStrict(refused);
            ADD_FAILURE() << "accepted " << refused;
        } catch (const HalvexNativeError& error) {
            EXPECT_EQ(error.description(), "Invalid payload: chartPlatform must be \"auto\", \"tradingview\" or "
                                           "\"wealthcharts\", not \"" + refused + "\".");
        }
    }
}

}  // namespace
}  // namespace halvex
