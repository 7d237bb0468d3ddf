/*
 * One table checks every sample against all three predicates at once, so each text is also shown
 * to fall in no class it is not expected in.
 */
#include <gtest/gtest.h>

#include "core/chart/platforms/wealthcharts/WealthChartsTextRules.h"

namespace halvex::wealthcharts {
namespace {

TEST(WealthChartsTextRules, WatermarkOrderPanelAndIndicatorTexts) {
    struct Case {
        const char* text;
        bool watermark;
        bool orderPanel;
        bool indicator;
    };
    // A bare price fails each indicator pattern: it has no letters after its leading number and
    // none before its decimal.
    const Case cases[] = {
        {"WealthCharts", true, false, false},
        {"Wealth-Charts.com", true, false, false},
        {"Buy Mkt", false, true, false},
        {"SELL MARKET", false, true, false},
        {"Flatten", false, true, false},
        {"Cancel All", false, true, false},
        {" Qty ", false, true, false},
        {"EMA 20 close 5,012.25", false, false, true},
        {"RSI (14) 55.2", false, false, true},
        {"20 SMA", false, false, true},
        // Labels carry a unit, so they are never indicators.
        {"2 | +12.50pt", false, false, false},
        {"Sell 1 | Limit | +665.00 $", false, false, false},
        {"Sell 1 | Limit", false, false, false},
        {"5,012.25", false, false, false},
    };
    // Streaming the text names the failing case.
    for (const Case& c : cases) {
        EXPECT_EQ(isWatermark(c.text), c.watermark) << c.text;
        EXPECT_EQ(isOrderPanelControl(c.text), c.orderPanel) << c.text;
        EXPECT_EQ(isIndicatorLabel(c.text), c.indicator) << c.text;
    }
}

}  // namespace
}  // namespace halvex::wealthcharts
