#include "core/chart/platforms/tradingview/TradingViewBadgeTexts.h"

#include <gtest/gtest.h>

namespace halvex::tradingview {
namespace {

using namespace tradingview;

TEST(TradingViewBadgeTextsTest, UnitsSignedAmountsAndNearMisses) {
    const struct {
        const char* text;
        bool pnl;
        bool worthProbing;
        bool nearMiss;
    } cases[] = {
        {"+12.50 USD", true, true, false},
        {"-12.50 usd", true, true, false},              // upper-cased first
        {"\u221212.50 USD", true, true, false},         // the minus sign reads as a hyphen
        {"+ $ 5", true, true, false},                   // sign, symbol and digit apart
        {"-€3,20", true, true, false},
        {"+0.5%", true, true, false},
        {"+3 ticks", true, true, false},
        {"+12.50 USDT", true, true, false},             // USD is in there; USDT is no near miss
        {"12.50 USD", false, true, false},              // a unit without a sign: a protective amount
        {"3 PIPS", false, true, false},
        {"+12.50 USO", false, true, true},              // one letter off USD
        {"1.5 EUP", false, true, true},
        {"GBF 10", false, true, true},
        {"UST 12", false, true, true},
        {"+12.50 US", false, false, false},             // two letters are not a unit
        {"XYZ 12", false, false, false},                // three letters off everything
        {"PT5 +3", false, false, false},                // a digit ends the run: "PT" alone
        {"USO", false, false, true},                    // a near miss without a number is not probed
        {"USD", false, false, false},
        {"Buy 1", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looksLikePnL(c.text), c.pnl) << c.text;
        EXPECT_EQ(worthProbingForBadge(c.text), c.worthProbing) << c.text;
        EXPECT_EQ(containsNearMissUnit(c.text), c.nearMiss) << c.text;
    }
}

TEST(TradingViewBadgeTextsTest, QuantityBeforeASignedAmount) {
    const struct {
        const char* text;
        bool quantity;
    } cases[] = {
        {"1 +12.50 USD", true},
        {"2 - 15.25 USD", true},
        {"1,5 +€3", true},
        {"-3 -$40", true},
        {"1 \u201312.50 USD", true},  // en dash
        {"1\u00A0+12.50", true},      // no-break space
        {"+12.50 USD", false},
        {"1+12.50 USD", false},         // no space: one number
        {"1 USD", false},
        {"12.50 USD 3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(containsQuantity(c.text), c.quantity) << c.text;
}

}  // namespace
}  // namespace halvex::tradingview
