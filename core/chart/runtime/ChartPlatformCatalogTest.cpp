/*
 * Pins the catalog's choice of texts: the resolved platform first, then the setting's platform,
 * then both readers for an unresolved automatic setting. It also pins each list's length, the
 * order and de-duplication of the merged lists, and placeholder symbol swapping.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/chart/runtime/ChartPlatformCatalog.h"

namespace halvex {
namespace {

using ChartPlatformCatalog::detectorVersion;
using ChartPlatformCatalog::fallbackSymbol;
using ChartPlatformCatalog::limitations;
using ChartPlatformCatalog::requirements;

constexpr auto tv = ChartPlatform::tradingview;
constexpr auto wc = ChartPlatform::wealthcharts;

TEST(ChartPlatformCatalog, ResolvedPlatformThenSettingThenBothReaders) {
    EXPECT_EQ(detectorVersion(ChartPlatformSetting::tradingview, std::nullopt), "tradingview-position-label-v2");
    EXPECT_EQ(detectorVersion(ChartPlatformSetting::wealthcharts, std::nullopt), "wealthcharts-position-label-v1");
    EXPECT_EQ(detectorVersion(ChartPlatformSetting::automatic, wc), "wealthcharts-position-label-v1");
    EXPECT_EQ(detectorVersion(ChartPlatformSetting::automatic, std::nullopt),
              "auto: tradingview-position-label-v2 | wealthcharts-position-label-v1");
    EXPECT_EQ(requirements(ChartPlatformSetting::automatic, tv), requirements(tv));
    EXPECT_EQ(limitations(ChartPlatformSetting::wealthcharts, std::nullopt), limitations(wc));
    // These counts break whenever a text is added to or removed from a list, so any edit to the
    // lists has to update them here.
    EXPECT_EQ(requirements(tv).size(), 6U);
    EXPECT_EQ(requirements(wc).size(), 5U);
    EXPECT_EQ(limitations(tv).size(), 13U);
    EXPECT_EQ(limitations(wc).size(), 9U);
}

TEST(ChartPlatformCatalog, AutoListsTradingViewThenWealthChartsEachTextOnce) {
    // The TradingView limitation about one tracked position is longer than the WealthCharts one, so
    // no text is shared today and both lists appear whole, TradingView first.
    const auto merged = limitations(ChartPlatformSetting::automatic, std::nullopt);
    // 22 is TradingView's 13 limitations plus WealthCharts' 9, with none dropped as a duplicate.
    ASSERT_EQ(merged.size(), 22U);
    EXPECT_EQ(merged[0], limitations(tv)[0]);
    // Index 13 is the first slot after TradingView's 13 texts, so WealthCharts' list starts there.
    EXPECT_EQ(merged[13], limitations(wc)[0]);
    EXPECT_EQ(std::set<std::string>(merged.begin(), merged.end()).size(), merged.size());
    const auto both = requirements(ChartPlatformSetting::automatic, std::nullopt);
    // 11 is TradingView's 6 requirements plus WealthCharts' 5.
    ASSERT_EQ(both.size(), 11U);
    EXPECT_EQ(both.front(), requirements(tv).front());
    EXPECT_EQ(both.back(), "Keep the price axis visible: the entry and bracket prices are read off it.");
}

TEST(ChartPlatformCatalog, PlaceholderSymbolFollowsThePlatform) {
    EXPECT_EQ(fallbackSymbol("TRADINGVIEW", wc), "WEALTHCHARTS");
    EXPECT_EQ(fallbackSymbol("WEALTHCHARTS", tv), "TRADINGVIEW");
    EXPECT_EQ(fallbackSymbol("ES", tv), "ES");
    EXPECT_EQ(fallbackSymbol("ES", wc), "ES");
    // Matching is case-sensitive, so a lower-case spelling is not treated as a placeholder.
    EXPECT_EQ(fallbackSymbol("tradingview", wc), "tradingview");
}

}  // namespace
}  // namespace halvex
