/*
 * Table-driven checks of the TradingView label grammar and the shared amount helpers it uses
 * (normalizedText, parseAmount, hasDecimalFraction). Each table row is fed to one function, and
 * its input is printed beside any failure. The tests cover the order in which currency rules are
 * tried, the shapes that the compact and protective label readers accept, and their confidences
 * and snippets. Text the recogniser has garbled must give no reading at all rather than a
 * different one. The functions are pure, so the tests share no state and can run in any order.
 */
#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"

#include "core/chart/reading/TextPattern.h"

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace halvex::tradingview {
namespace {

// A pattern that fails to compile would silently read nothing, so each stored one must compile.
TEST(LabelPatterns, EveryStoredPatternCompiles) {
    // Taking the addresses of the returned references lets one braced list hold all six patterns
    // without copying them.
    for (const std::string* pattern : {&patterns::amount(), &patterns::unit(), &patterns::compactLabel(),
                                       &patterns::pnl(), &patterns::protectiveLabel(), &patterns::plusSignedNumber()}) {
        // Each pattern is compiled case-insensitively, matching the tests below that expect "usd"
        // to read as USD, and the failing pattern's text is printed.
        EXPECT_TRUE(TextPattern(*pattern, TextPattern::Case::insensitive).isUsable()) << *pattern;
    }
}

TEST(NormalizedText, UnifiesDashesPlusesAndSpaces) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // These rows cover the Unicode minus, en and em dashes, the fullwidth plus, non-breaking, thin
    // and narrow spaces, the line separator and the vertical tab. Runs of white space collapse to
    // one space, the ends are trimmed, and a text that is all blank becomes empty.
    const Case cases[] = {
        {" 1 \u2212 5\u00A0USD ", "1 - 5 USD"},
        {"2\n\t+125.50   USD", "2 +125.50 USD"},
        {"\u2013" "3 \u2014 4", "-3 - 4"},
        {"\uFF0B" "12\u2009EUR\u202F", "+12 EUR"},
        {"\u2028 ESZ4 \u000B", "ESZ4"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizedText(c.input), c.expected) << c.input;
}

TEST(ParseAmount, ReadsBothDecimalConventionsAndCurrencySymbols) {
    struct Case {
        std::string input;
        std::optional<double> expected;
    };
    // With one separator followed by exactly three digits, the separator is read as a thousands
    // mark, so "1.234" and "0.125" drop it. With both separators present, the later one is the
    // decimal point. A currency code written as a word, a suffix, an exponent, non-ASCII digits
    // and a value too large to be finite all give no amount.
    const Case cases[] = {
        {"+$1,234.50", 1234.5},
        {"\u2212" "12.5", -12.5},
        {"12,50 €", 12.5},
        {"1 234", 1234},
        {"1,234", 1234},
        {"1.234", 1234},
        {"1.234,56", 1234.56},
        {"1,234.56", 1234.56},
        {"12,5", 12.5},
        {"0.125", 125},  // three digits after the last separator are a thousands group
        {"US$ -7.25", -7.25},
        {"£-3", -3},
        {"-0.00", 0},
        {"12.5k", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {".", std::nullopt},
        {"--5", std::nullopt},
        {"1e5", std::nullopt},
        {"USD 12", std::nullopt},
        {"\u0661\u0662", std::nullopt},  // numeric, but not decimal digits a number can be parsed from
        {"1" + std::string(400, '0'), std::nullopt},  // would overflow: never an infinite amount
    };
    for (const Case& c : cases) {
        const auto value = parseAmount(c.input);
        // Checking presence with ASSERT stops the case before an absent value is dereferenced on
        // the next lines.
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.input;
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.expected) << c.input;
        }
    }
}

TEST(HasDecimalFraction, TellsDecimalPartsFromThousandsGroups) {
    // A fraction needs at least one digit after the separator, and never exactly three, so "1."
    // and "1,000" are false. A suffix such as "k" also makes the text unreadable as a fraction.
    const std::pair<std::string, bool> cases[] = {
        {"2.5", true},  {"0.25", true},  {"1.2345", true}, {"+1,5 €", true}, {"1,000", false},
        {"1.234", false}, {"3", false}, {"12", false},    {"1.", false},    {"1.5k", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(hasDecimalFraction(text), expected) << text;
}

TEST(NormalizedCurrency, FirstMatchingRuleDecides) {
    struct Case {
        std::optional<std::string> unit;
        std::string pnl;
        std::optional<std::string> expected;
    };
    // The unit text is trimmed and matched case-insensitively, and it is tried before any symbol
    // in the amount. An unknown unit such as "CAD" with a symbol-free amount gives no unit.
    const Case cases[] = {
        {"ticks", "+3", "TICKS"},   {"pts", "+3", "POINTS"},    {"Points", "-1", "POINTS"}, {"pips", "+2", "PIPS"},
        {"%", "+0.8", "PERCENT"},   {std::nullopt, "+$12", "USD"}, {"usd", "+1", "USD"},   {"US$", "+1", "USD"},
        {" eur ", "+1", "EUR"},     {"€", "+5", "EUR"},          {std::nullopt, "-£4", "GBP"},
        {"CAD", "+12", std::nullopt}, {std::nullopt, "+12", std::nullopt},
        {"TICKS", "+$3", "TICKS"},  // the unit wins over a symbol in the amount
    };
    for (const Case& c : cases) {
        const auto unit = normalizedCurrency(c.unit, c.pnl);
        // The unit is mapped to its raw name, so an absent unit compares equal to an absent
        // expectation, and a missing unit text is printed as "-".
        EXPECT_EQ(unit ? std::optional(rawValue(*unit)) : std::nullopt, c.expected) << c.unit.value_or("-");
    }
}

TEST(ReadsAsPnL, UnsignedNonZeroNumbersArePrices) {
    // A sign or a currency symbol makes a value a P&L. A zero counts only with a unit, and an
    // unsigned non-zero value with a unit is still a price.
    EXPECT_TRUE(readsAsPnL("+12", 12, std::nullopt));
    EXPECT_TRUE(readsAsPnL("$12", 12, std::nullopt));
    EXPECT_TRUE(readsAsPnL("0.00", 0, std::string("USD")));
    EXPECT_FALSE(readsAsPnL("0.00", 0, std::nullopt));
    EXPECT_FALSE(readsAsPnL("12", 12, std::string("USD")));
}

// One expected compact reading: the sign is set only when the quantity was printed with one, and
// shape is the expected shapeConfidence.
struct CompactCase {
    std::string text;
    double magnitude;
    std::optional<std::int64_t> sign;
    bool fractional;
    double pnl;
    std::string currency;
    double shape;
};

TEST(ReadCompactLabel, ReadsQuantitySignedPnLAndUnit) {
    // In this table every USD reading expects 0.98 and every other unit 0.94. A signed quantity
    // such as "-2" keeps a positive magnitude and records its sign separately.
    const CompactCase cases[] = {
        {"3 | +125.50 USD", 3, std::nullopt, false, 125.5, "USD", 0.98},
        {"-2  -$40.00", 2, -1, false, -40, "USD", 0.98},
        {"1 0.00 USD", 1, std::nullopt, false, 0, "USD", 0.98},
        {"1.5 +12 EUR", 1.5, std::nullopt, true, 12, "EUR", 0.94},
        {"5 +12.00 ticks", 5, std::nullopt, false, 12, "TICKS", 0.94},
        {"2 $+12.00", 2, std::nullopt, false, 12, "USD", 0.98},
        {"2 +125.50 usd", 2, std::nullopt, false, 125.5, "USD", 0.98},
        {"+1.25 +0.8%", 1.25, 1, true, 0.8, "PERCENT", 0.94},
        {"3 ¦ +125.50 USD", 3, std::nullopt, false, 125.5, "USD", 0.98},
        {"3 ! -7,5 €", 3, std::nullopt, false, -7.5, "EUR", 0.94},
        // The recogniser lost the space between quantity and amount: still quantity 2.
        {"2+125.50 USD", 2, std::nullopt, false, 125.5, "USD", 0.98},
        // The first match fails (unsigned amount), the second one passes.
        {"1 25.00 USD 2 +10.00 USD", 2, std::nullopt, false, 10, "USD", 0.98},
    };
    for (const CompactCase& c : cases) {
        const auto reading = readCompactLabel(c.text);
        // ASSERT rather than EXPECT, because every following check dereferences the reading.
        ASSERT_TRUE(reading.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(reading->quantityMagnitude, c.magnitude) << c.text;
        EXPECT_EQ(reading->explicitQuantitySign, c.sign) << c.text;
        EXPECT_EQ(reading->quantityIsFractional, c.fractional) << c.text;
        EXPECT_DOUBLE_EQ(reading->pnl, c.pnl) << c.text;
        EXPECT_EQ(rawValue(reading->currency), c.currency) << c.text;
        EXPECT_DOUBLE_EQ(reading->shapeConfidence, c.shape) << c.text;
    }
}

TEST(ReadCompactLabel, GarbledLabelsGiveNoReadingRatherThanAnotherQuantity) {
    const std::string texts[] = {
        "1 25.00 USD",      // unsigned non-zero amount is a price
        "3 l +125.50 USD",  // divider read as "l"
        "3 I +125.50 USD",  // divider read as "I"
        "2 t125.50 USD",    // "+" read as "t"
        "3 +125.50 USO",    // "USD" read as "USO"
        "10.00 USD",        // «1 0.00 USD» with the space lost
        "4500.25",
        "",
    };
    for (const std::string& text : texts) EXPECT_FALSE(readCompactLabel(text).has_value()) << text;
}

// The snippet is the matched text only: the leading "P&L" and the trailing "today" are not part of
// it.
TEST(ReadCompactLabel, SnippetIsTheMatchCutTo160Characters) {
    // The quantity group may take the white space in front of an unsigned quantity.
    EXPECT_EQ(readCompactLabel("P&L  3 | +125.50 USD  today")->snippet, " 3 | +125.50 USD");
    // The "-" in front of the quantity is read as its sign even after a prefix word.
    EXPECT_EQ(readCompactLabel("P&L -3 | +125.50 USD")->explicitQuantitySign, -1);
    // A 200-digit quantity still matches, and its snippet keeps only the first 160 characters.
    const std::string longQuantity = std::string(200, '7');
    const auto reading = readCompactLabel(longQuantity + " +1.00 USD");
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->snippet, std::string(160, '7'));
}

TEST(ReadPnL, FindsTheFirstUsableAmount) {
    // Unlike the compact reader, readPnL skips an unsigned price ("4500.25") and a garbled divider
    // to reach the first usable signed amount. A bare zero is accepted when a unit follows it.
    EXPECT_EQ(readPnL("+12.50 USD"), std::make_pair(12.5, ChartPnLUnit::usd));
    EXPECT_EQ(readPnL("4500.25 -3 ticks"), std::make_pair(-3.0, ChartPnLUnit::ticks));
    EXPECT_EQ(readPnL("3 l +125.50 USD"), std::make_pair(125.5, ChartPnLUnit::usd));
    EXPECT_EQ(readPnL("0.00 EUR"), std::make_pair(0.0, ChartPnLUnit::eur));
    EXPECT_FALSE(readPnL("+125.50 USO").has_value());
    EXPECT_FALSE(readPnL("t125.50 USD").has_value());
    EXPECT_FALSE(readPnL("25.00 USD").has_value());
}

TEST(ReadProtectiveLabel, ReadsSignedAmountAfterDecoration) {
    struct Case {
        std::string text;
        double pnl;
        std::string currency;
        double shape;
    };
    // In this table every USD reading expects 0.9 and every other unit 0.86. Currency symbols may
    // come before the sign or after it, and the unit may touch the number.
    const Case cases[] = {
        {"× +250.00 USD", 250, "USD", 0.9},
        {"x -100.00 USD", -100, "USD", 0.9},
        {"[2] +50.00 EUR", 50, "EUR", 0.86},
        {"| 1 | -12 ticks", -12, "TICKS", 0.86},
        // As the recogniser reads real labels: drag handles before the amount, the currency in front,
        // a percentage at the very end.
        {"* = -€420.91", -420.91, "EUR", 0.86},
        {"X +£13.38", 13.38, "GBP", 0.86},
        {"xX +$910.00", 910, "USD", 0.9},
        {"x +0.51%", 0.51, "PERCENT", 0.86},
        {"« +144.25pts", 144.25, "POINTS", 0.86},
        {"0.02 -27.37USD X", -27.37, "USD", 0.9},
    };
    for (const Case& c : cases) {
        const auto reading = readProtectiveLabel(c.text);
        ASSERT_TRUE(reading.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(reading->pnl, c.pnl) << c.text;
        EXPECT_EQ(rawValue(reading->currency), c.currency) << c.text;
        EXPECT_DOUBLE_EQ(reading->shapeConfidence, c.shape) << c.text;
        // A protective label never carries a quantity or a quantity sign, and its snippet is the
        // whole normalised text.
        EXPECT_EQ(reading->quantityMagnitude, 0) << c.text;
        EXPECT_FALSE(reading->explicitQuantitySign.has_value()) << c.text;
        EXPECT_EQ(reading->snippet, normalizedText(c.text)) << c.text;
    }
    // Each of these is rejected: an unsigned amount, a word before the decoration, an unknown
    // unit, a lost "+", a unit with trailing letters, a missing unit, and a letter right after
    // "%".
    for (const std::string text : {"250.00 USD", "Close × +250.00 USD", "× +250.00 USO", "× t250.00 USD",
                                   "× +250.00 USDT", "× +250.00", "× +250%x"}) {
        EXPECT_FALSE(readProtectiveLabel(text).has_value()) << text;
    }
}

TEST(ExplicitlyPlusSignedQuantity, OnlyWhenTheFirstNumberCarriesAPlus) {
    // A space between the "+" and the number still counts. In "1+2" the plus sits inside a larger
    // number, so it does not.
    EXPECT_TRUE(explicitlyPlusSignedQuantity("+3 +12.00 USD"));
    EXPECT_TRUE(explicitlyPlusSignedQuantity("+1.25 +0.8%"));
    EXPECT_TRUE(explicitlyPlusSignedQuantity("USD + 5"));
    EXPECT_FALSE(explicitlyPlusSignedQuantity("3 +12.00 USD"));
    EXPECT_FALSE(explicitlyPlusSignedQuantity("1+2"));
    EXPECT_FALSE(explicitlyPlusSignedQuantity("no numbers"));
}

}  // namespace
}  // namespace halvex::tradingview
