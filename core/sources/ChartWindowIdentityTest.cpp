/*
 * Checks the identity rules on the tested records. Case must match exactly for TradingView
 * identifiers but not for browser identifiers. Chart titles need both an arrow and a percent sign.
 * Table cases compare the TradingView rule with the combined eligibility rule over type,
 * identifier and title.
 */
#include <gtest/gtest.h>

#include "core/sources/ChartWindowIdentity.h"

namespace halvex {
namespace {

// Only the type, the bundle identifier and the two names are set, and the other fields keep their
// defaults. This matches the rules, which read nothing else.
NativeCaptureSource window(const std::string& bundleId, const std::string& appName, const std::string& name,
                           const std::string& type = "window") {
    NativeCaptureSource source;
    source.type = type;
    source.bundleId = bundleId;
    source.appName = appName;
    source.name = name;
    return source;
}

TEST(ChartWindowIdentity, RecognisesApplicationsByTheirIdentifiers) {
    using namespace ChartWindowIdentity;
    EXPECT_TRUE(isTradingViewApplication(std::string(bundleId)));
    EXPECT_TRUE(isTradingViewApplication(std::string("com.tradingview.desktop-beta")));
    // The capitalised "Com.TradingView." fails because this identifier is compared with case.
    EXPECT_FALSE(isTradingViewApplication(std::string("Com.TradingView.desktop-beta")));
    EXPECT_FALSE(isTradingViewApplication(std::string()));
    EXPECT_FALSE(isTradingViewApplication(std::nullopt));

    EXPECT_TRUE(isBrowserApplication(std::string("com.google.chrome.app.abcdefgh")));
    EXPECT_TRUE(isBrowserApplication(std::string("COM.APPLE.SAFARI")));
    EXPECT_TRUE(isBrowserApplication(std::string("org.mozilla.firefox")));
    EXPECT_FALSE(isBrowserApplication(std::string("com.apple.safari.extension")));
    // The bare prefix of the browser is neither an exact browser identifier nor one of the ".app."
    // web-app prefixes.
    EXPECT_FALSE(isBrowserApplication(std::string("com.google.chrome.")));
    EXPECT_FALSE(isBrowserApplication(std::nullopt));

    EXPECT_TRUE(isWealthChartsApplication(std::string("com.wealthcharts.app"), std::nullopt, std::nullopt));
    EXPECT_TRUE(isWealthChartsApplication(std::nullopt, std::string("My WealthCharts"), std::nullopt));
    EXPECT_TRUE(isWealthChartsApplication(std::nullopt, std::nullopt, std::string("WEALTHCHARTS - Chart")));
    // Neither the "com.wealthcharts." prefix nor the "wealthcharts" substring is present.
    EXPECT_FALSE(isWealthChartsApplication(std::string("com.wealth.charts"), std::string("Wealth"), std::nullopt));
}

TEST(ChartWindowIdentity, ChartTitlesNeedAnArrowAndAPercentSign) {
    using ChartWindowIdentity::looksLikeChartTitle;
    EXPECT_TRUE(looksLikeChartTitle("ES1! 5432.25 \u25B2 +0.45%"));
    EXPECT_TRUE(looksLikeChartTitle("NQ \u25BC -1%"));
    // The arrow is there without a percent sign.
    EXPECT_FALSE(looksLikeChartTitle("ES1! 5432.25 \u25B2 +0.45"));
    // The percent sign is there without an arrow.
    EXPECT_FALSE(looksLikeChartTitle("Sales up 5%"));
}

TEST(ChartWindowIdentity, DecidesEligibilityFromTheListedRecord) {
    using namespace ChartWindowIdentity;
    struct Case {
        NativeCaptureSource source;
        bool tradingView;
        bool eligible;
    };
    // The Safari row passes only because its identifier is lowercased. The capitalised TradingView
    // identifier passes only when the title looks like a chart. The "screen" row fails both rules
    // even with the TradingView identifier.
    const Case cases[] = {
        {window(bundleId, "TradingView", "Chart"), true, true},
        {window("com.apple.Safari", "Safari", "Unrelated page"), true, true},
        {window("com.example.editor", "Editor", "ES1! 5432.25 \u25B2 +0.45%"), true, true},
        {window("com.example.editor", "Editor", "ES1! 5432.25 \u25B2 +0.45"), false, false},
        {window("com.example.editor", "Editor", "My TradingView notes"), true, true},
        {window("com.example.editor", "Editor", "WealthCharts - Chart"), false, true},
        {window("Com.TradingView.desktop-beta", "Beta", "ES \u25BC 2%"), true, true},
        {window("Com.TradingView.desktop-beta", "Beta", "Main"), false, false},
        {window(bundleId, "TradingView", "TradingView \u25B2 1%", "screen"), false, false},
        {window(bundleId, "TradingView", "Chart", "WINDOW"), true, true},
    };
    for (const auto& c : cases) {
        // The identifier and the name are added to the failure message so that a failing table row
        // can be found.
        EXPECT_EQ(isTradingViewWindow(c.source), c.tradingView) << c.source.bundleId << " " << c.source.name;
        EXPECT_EQ(isEligibleWindow(c.source), c.eligible) << c.source.bundleId << " " << c.source.name;
    }
}

}  // namespace
}  // namespace halvex
