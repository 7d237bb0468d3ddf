/*
 * Checks the WealthCharts label grammar: cleanedLabel and strippedDashRuns tidy OCR text,
 * readPosition turns a position box into a reading or a reason for refusal, and readBracket reads
 * order rows and their kinds.
 */
#include <gtest/gtest.h>

#include "core/chart/wealthcharts/WealthChartsLabelGrammar.h"

namespace halvex::WealthChartsChartDetector {
namespace {

TEST(WealthChartsLabelGrammar, CleaningKeepsTheLabelsWordsOnly) {
    // Cleaning drops separators, both "|" and the box-drawing bar, along with "×", an "x" glued to
    // the unit or standing alone, brackets and parentheses, underscores, tildes and leading dash
    // runs. The trailing "1" after "pts" is also expected to go.
    const std::pair<const char*, const char*> cases[] = {
        {"2 | +12.50pt \u00D7", "2 +12.50pt"},
        {"2 \u2502 +12.50ptx", "2 +12.50pt"},
        {"-- 1 | -3.25 pts 1", "1 -3.25 pts"},
        {"[Sell 1] (Limit) +665.00 $", "Sell 1 Limit +665.00 $"},
        {"___ 4 | ~~0.00pt~~", "4 0.00pt"},
        {"1 x 5", "1 5"},
    };
    for (const auto& [text, cleaned] : cases) EXPECT_EQ(cleanedLabel(text), cleaned) << text;
    // A single leading dash survives as a sign and a single trailing dash is kept. Runs of two or
    // more dashes are stripped, trailing "==" goes, and "--" alone becomes empty.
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
    // A zero amount may lack its sign and reads isSigned false. An extra "1" between size and
    // amount, the bar misread, is skipped. "pt", "pts" and "POINTS" map to POINTS; "$" and "USD"
    // map to USD; thousands commas are accepted; and 0.5 sets quantityIsFractional.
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
        const auto result = readPosition(c.text);
        ASSERT_TRUE(std::holds_alternative<PositionReading>(result)) << c.text;
        const auto& reading = std::get<PositionReading>(result);
        EXPECT_EQ(reading.quantity, c.quantity) << c.text;
        EXPECT_EQ(reading.pnl, c.pnl) << c.text;
        EXPECT_EQ(reading.currency, c.currency) << c.text;
        EXPECT_EQ(reading.isSigned, c.isSigned) << c.text;
        EXPECT_EQ(reading.quantityIsFractional, c.fractional) << c.text;
    }
    // A nonzero unsigned amount, a missing unit, and bracket rows, indicator text or empty text
    // each give the listed failure rather than a reading.
    const std::pair<const char*, LabelGrammarFailure> refused[] = {
        {"3 12.50pt", LabelGrammarFailure::unsignedPnL},
        {"2 +12.50", LabelGrammarFailure::missingUnit},
        {"Sell 1 Limit +665.00 $", LabelGrammarFailure::notALabel},
        {"EMA 20 close", LabelGrammarFailure::notALabel},
        {"", LabelGrammarFailure::notALabel},
    };
    for (const auto& [text, failure] : refused) {
        const auto result = readPosition(text);
        ASSERT_TRUE(std::holds_alternative<LabelGrammarFailure>(result)) << text;
        EXPECT_EQ(std::get<LabelGrammarFailure>(result), failure) << text;
    }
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
    // The verb is uppercased; Sell gives protectedSide 1 and Buy gives -1. "I" is taken as a
    // separator, and "STP LMT" as stop-limit. "S" after the amount stands for "$". An unsigned
    // amount or one with no unit leaves pnl and currency empty but still yields the row.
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
        EXPECT_EQ(reading->currency, c.currency) << c.text;
    }
    // A position label, a row without an order kind, words in the wrong order and empty text are
    // not brackets.
    for (const char* text : {"2 | +12.50pt", "Buy Mkt", "Limit 1 Sell", ""}) EXPECT_EQ(readBracket(text), std::nullopt) << text;
    // The raw value of the combined kind is hyphenated. Only the limit kind counts as a target,
    // and stop-limit does not.
    EXPECT_EQ(rawValue(BracketKind::stopLimit), "stop-limit");
    EXPECT_EQ(parseBracketKind("stop"), BracketKind::stop);
    EXPECT_TRUE(isTarget(BracketKind::limit));
    EXPECT_FALSE(isTarget(BracketKind::stopLimit));
}

}  // namespace
}  // namespace halvex::WealthChartsChartDetector
