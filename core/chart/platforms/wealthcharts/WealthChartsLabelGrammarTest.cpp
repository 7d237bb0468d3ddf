/*
 * Checks the label grammar on texts shaped like misread chart labels. It covers cleaning and dash
 * stripping, position boxes and why each refused text is none, stray words cut from either end,
 * working orders' prices, and bracket rows with and without an amount. positionOf and
 * expectRefused wrap readPosition so that each failing table row reports its own text and the
 * loops go on to the next row.
 */
#include <gtest/gtest.h>

#include "core/chart/platforms/wealthcharts/WealthChartsLabelGrammar.h"

namespace halvex::wealthcharts {
namespace {

// The position `text` reads as, checked against the expected quantity, amount and unit; nothing
// (and a failure) when it reads as none.
std::optional<PositionReading> positionOf(const std::string& text, double quantity, double pnl,
                                          const std::string& currency) {
    // A text that reads as no position records a non-fatal failure and gives nullopt, so the
    // caller skips its flag checks instead of stopping the test.
    const auto result = readPosition(text);
    if (!std::holds_alternative<PositionReading>(result)) {
        ADD_FAILURE() << text << " reads as no position";
        return std::nullopt;
    }
    const auto& reading = std::get<PositionReading>(result);
    EXPECT_EQ(reading.quantity, quantity) << text;
    EXPECT_EQ(reading.pnl, pnl) << text;
    EXPECT_EQ(rawValue(reading.currency), currency) << text;
    return reading;
}

// ASSERT_TRUE in a void helper returns from the helper only, so one row that wrongly reads as a
// position still lets the loop check the others.
void expectRefused(const std::string& text, LabelGrammarFailure failure) {
    const auto result = readPosition(text);
    ASSERT_TRUE(std::holds_alternative<LabelGrammarFailure>(result)) << text;
    EXPECT_EQ(std::get<LabelGrammarFailure>(result), failure) << text;
}

TEST(WealthChartsLabelGrammar, CleaningKeepsTheLabelsWordsOnly) {
    // In «-- 1 | -3.25 pts 1», «--» goes as an all-dash word, the bar becomes a space, and the
    // last 1 goes as an edge mark after «pts». «1 x 5» loses its x as noise.
    const std::pair<const char*, const char*> cases[] = {
        {"2 | +12.50pt \u00D7", "2 +12.50pt"},
        {"2 \u2502 +12.50ptx", "2 +12.50pt"},
        {"-- 1 | -3.25 pts 1", "1 -3.25 pts"},
        {"[Sell 1] (Limit) +665.00 $", "Sell 1 Limit +665.00 $"},
        {"___ 4 | ~~0.00pt~~", "4 0.00pt"},
        {"1 x 5", "1 5"},
    };
    for (const auto& [text, cleaned] : cases) EXPECT_EQ(cleanedLabel(text), cleaned) << text;
    // «-5» keeps its single minus as a sign, «5-» keeps its single trailing dash, and «--» strips
    // to nothing.
    const std::pair<const char*, const char*> dashes[] = {
        {"--ES--", "ES"}, {"-5", "-5"}, {"--5", "5"}, {"5-", "5-"}, {"5==", "5"}, {"--", ""},
    };
    for (const auto& [word, stripped] : dashes) EXPECT_EQ(strippedDashRuns(word), stripped) << word;
}

TEST(WealthChartsLabelGrammar, PositionBoxesAndWhyOtherTextsAreNone) {
    struct Case {
        const char* text;
        double quantity;
        double pnl;
        const char* currency;
        bool isSigned;
        bool fractional;
    };
    // «1 | 0.00pt» is an unsigned zero, so isSigned is false. «2 1 +12.50pt» needs the bar repair.
    // Only «0.5» is a fractional quantity.
    const Case read[] = {
        {"2 | +12.50pt", 2, 12.5, "POINTS", true, false},
        {"1 -3.25 pts", 1, -3.25, "POINTS", true, false},
        {"1 | 0.00pt", 1, 0, "POINTS", false, false},
        {"2 1 +12.50pt", 2, 12.5, "POINTS", true, false},  // the bar read as 1
        {"3 | +$125.00", 3, 125, "USD", true, false},
        {"0.5 | -1,234.50 USD", 0.5, -1234.5, "USD", true, true},
        {"10 | +4 POINTS", 10, 4, "POINTS", true, false},
    };
    for (const Case& c : read) {
        const auto reading = positionOf(c.text, c.quantity, c.pnl, c.currency);
        if (!reading) continue;
        EXPECT_EQ(reading->isSigned, c.isSigned) << c.text;
        EXPECT_EQ(reading->quantityIsFractional, c.fractional) << c.text;
    }
    // «EMA 20 close» loses «EMA» and then «close», but «20» alone still has no amount. An empty
    // text has no words to trim.
    const std::pair<const char*, LabelGrammarFailure> refused[] = {
        {"3 12.50pt", LabelGrammarFailure::unsignedPnL},
        {"2 +12.50", LabelGrammarFailure::missingUnit},
        {"Sell 1 Limit +665.00 $", LabelGrammarFailure::notALabel},
        {"EMA 20 close", LabelGrammarFailure::notALabel},
        {"", LabelGrammarFailure::notALabel},
    };
    for (const auto& [text, failure] : refused) expectRefused(text, failure);
}

TEST(WealthChartsLabelGrammar, StrayMarksAroundAPositionLabelAreReadPast) {
    // Candles and lines against the box, its edge and its close button read as marks and letters.
    struct Case {
        const char* text;
        double quantity;
        double pnl;
        const char* currency;
    };
    // «3 | +0.33pts | x tl held» needs two trailing words cut, and «Il WL 1 | +5.00pts» two
    // leading ones. In «{ 1 | +50.00 points | x» the x is dropped as noise and only «{» is cut.
    const Case cases[] = {
        {"Tt 4 | -$1,360.00", 4, -1360, "USD"},
        {"\u201Cil 10 | +$8,950.00", 10, 8950, "USD"},
        {"IT 1 | -64.00pt 7", 1, -64, "POINTS"},
        {"{ 1 | +50.00 points | x", 1, 50, "POINTS"},
        {"Il WL 1 | +5.00pts", 1, 5, "POINTS"},
        {"1 | -52.50 points WW", 1, -52.5, "POINTS"},
        {"I 2 | +6.30 points *]", 2, 6.3, "POINTS"},
        {"3 | +0.33pts | x tl held", 3, 0.33, "POINTS"},
        {"' | 4 | -$1,360.00", 4, -1360, "USD"},
    };
    for (const Case& c : cases) positionOf(c.text, c.quantity, c.pnl, c.currency);
    // What could be part of the reading is not dropped: a number before the quantity, a longer
    // number after the amount, an order word (a bracket row is no position), or a missing unit.
    const std::pair<const char*, LabelGrammarFailure> refused[] = {
        {"7 1 | -77.30pt | x", LabelGrammarFailure::notALabel},
        {"2 | +4.90pt 21088.50", LabelGrammarFailure::notALabel},
        {"Sell 1 | +665.00 $", LabelGrammarFailure::notALabel},
        {"Tt 2 | +12.50 ww", LabelGrammarFailure::missingUnit},
        {"Tt ww", LabelGrammarFailure::notALabel},
    };
    for (const auto& [text, failure] : refused) expectRefused(text, failure);
}

TEST(WealthChartsLabelGrammar, AWorkingOrdersRowShowsAPriceInPlaceOfAnAmount) {
    // In «2,585.3 4» the 4 reads as the box's edge. «665.00 S» and «665.00 pt» end in a unit, so
    // they are no price. «0.00» is refused as a price and, lacking a unit, is no amount either.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"Buy 2 | Stop | 2,247.5", 2247.5},
        {"Buy 2 | Stop | 2,247.5 i", 2247.5},  // the box's edge after it
        {"Sell 2 | Limit | 2,585.3 4", 2585.3},
        {"Sell 1 | Stop | 44,537", 44537.0},
        {"Sell 1 | Limit | +665.00 $", std::nullopt},
        {"Sell 1 | Limit | 665.00 $", std::nullopt},  // a unit: an amount whose sign was lost
        {"Sell 1 | Limit | 665.00 S", std::nullopt},
        {"Sell 1 | Limit | 665.00 pt", std::nullopt},
        {"Buy 1 | Stop | -12.00", std::nullopt},
        {"Sell 1 | Limit", std::nullopt},
        {"Sell 1 | Limit | 0.00", std::nullopt},
    };
    for (const auto& [text, price] : cases) {
        const auto reading = readBracket(text);
        ASSERT_TRUE(reading) << text;
        EXPECT_EQ(reading->orderPrice, price) << text;
        if (price) {
            EXPECT_EQ(reading->pnl, std::nullopt) << text;
        }
    }
}

TEST(WealthChartsLabelGrammar, SellWithItsLastLetterRunIntoTheQuantityIsStillSell) {
    // SELL? takes «Sel» and the quantity pattern takes «2»; the SEL prefix gives the verb SELL and
    // side +1.
    const auto reading = readBracket("Sel2 | Limit | +1,410.00$");
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->verb, "SELL");
    EXPECT_EQ(reading->protectedSide, 1);
    EXPECT_EQ(reading->quantity, 2);
    EXPECT_EQ(reading->pnl, 1410.0);
    const auto buy = readBracket("Buy2 | Stop | -50.00 $");
    ASSERT_TRUE(buy);
    EXPECT_EQ(buy->verb, "BUY");
    EXPECT_EQ(buy->protectedSide, -1);
}

TEST(WealthChartsLabelGrammar, BracketRowsWithAndWithoutAnAmount) {
    struct Case {
        const char* text;
        const char* verb;
        std::int64_t side;
        double quantity;
        BracketKind kind;
        std::optional<double> pnl;
        std::optional<std::string> currency;
    };
    // «665.00 S» reads the S as dollars. An unsigned «0.00 $» gives pnl 0, while an unsigned
    // «665.00 $» gives none.
    const Case cases[] = {
        {"Sell 1 | Limit | +665.00 $", "SELL", 1, 1, BracketKind::limit, 665.0, "USD"},
        {"Buy 2 | Stop | -120.00 $", "BUY", -1, 2, BracketKind::stop, -120.0, "USD"},
        {"SELL 1 I STP LMT I -50.00 pts", "SELL", 1, 1, BracketKind::stopLimit, -50.0, "POINTS"},
        {"Sell 1 | Limit | +665.00 S", "SELL", 1, 1, BracketKind::limit, 665.0, "USD"},  // $ read as S
        {"Sell 1 | Limit | 0.00 $", "SELL", 1, 1, BracketKind::limit, 0.0, "USD"},
        {"Sell 1 | Limit", "SELL", 1, 1, BracketKind::limit, std::nullopt, std::nullopt},
        {"Sell 1 | Limit | 665.00 $", "SELL", 1, 1, BracketKind::limit, std::nullopt, std::nullopt},  // unsigned
        {"Buy 1 | Stop | -12.00", "BUY", -1, 1, BracketKind::stop, std::nullopt, std::nullopt},       // no unit
    };
    for (const Case& c : cases) {
        const auto reading = readBracket(c.text);
        ASSERT_TRUE(reading) << c.text;
        EXPECT_EQ(reading->verb, c.verb) << c.text;
        EXPECT_EQ(reading->protectedSide, c.side) << c.text;
        EXPECT_EQ(reading->quantity, c.quantity) << c.text;
        EXPECT_EQ(reading->kind, c.kind) << c.text;
        EXPECT_EQ(reading->pnl, c.pnl) << c.text;
        EXPECT_EQ(reading->currency ? std::optional(rawValue(*reading->currency)) : std::nullopt, c.currency)
            << c.text;
    }
    // «2 | +12.50pt» and «Limit 1 Sell» do not start with a verb, and «Buy Mkt» has no quantity or
    // order type.
    for (const char* text : {"2 | +12.50pt", "Buy Mkt", "Limit 1 Sell", ""}) EXPECT_EQ(readBracket(text), std::nullopt) << text;
    EXPECT_EQ(rawValue(BracketKind::stopLimit), "stop-limit");
    EXPECT_EQ(parseBracketKind("stop"), BracketKind::stop);
    EXPECT_TRUE(isTarget(BracketKind::limit));
    EXPECT_FALSE(isTarget(BracketKind::stopLimit));
}

}  // namespace
}  // namespace halvex::wealthcharts
