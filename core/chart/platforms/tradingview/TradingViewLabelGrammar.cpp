/*
 * Regular-expression grammar for OCR text of TradingView position labels, with readers that turn a
 * match into numbers. The pattern texts are built once and compiled once as function-local
 * statics. Each reader normalizes the text, matches it, and keeps the match only when
 * `normalizedCurrency` finds a unit and, for compact and P&L texts, `readsAsPnL` accepts it.
 * Compact labels give a quantity plus P&L, protective labels give a P&L only, and `readPnL` gives
 * an amount and unit pair.
 */
#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/chart/reading/TextCharacters.h"
#include "core/chart/reading/TextPattern.h"
#include "core/support/UTF8.h"

namespace halvex::tradingview {

namespace patterns {

// Function-local so callers running during static initialisation still find the texts.
const std::string& amount() {
    // Three forms are accepted: a sign followed by an optional currency ("+ $12.50"), a currency
    // followed by an optional sign ("€-3"), or a bare zero ("0", "0.00"). The zero form may not
    // sit inside a longer number.
    static const std::string text =
        R"re((?:[+\-]\s*(?:US\$|[$€£])?\s*[0-9]+(?:[.,][0-9]+)*|(?:US\$|[$€£])\s*[+\-]?\s*[0-9]+(?:[.,][0-9]+)*|(?<![0-9.,])0+(?:[.,]0+)*(?![0-9])))re";
    return text;
}

const std::string& unit() {
    // Compiled case-insensitively, so "usd" also matches; "TICKS?" covers both TICK and TICKS.
    static const std::string text = R"re((?:USD|US\$|EUR|GBP|TICKS?|PIPS?|PTS?|POINTS?|%|[$€£]))re";
    return text;
}

const std::string& compactLabel() {
    // Group 1 is the quantity, group 2 the amount and group 3 the unit. For "2 | +$45.10 USD" this
    // gives "2", "+$45.10" and "USD". The lookbehind stops a match from starting in the middle of
    // a number.
    static const std::string text = R"re((?<![0-9.,])([+\-]?\s*[0-9]+(?:[.,][0-9]+)*)[\s|¦!]*()re" + amount() +
                                    R"re()(?:\s*()re" + unit() + R"re())?)re";
    return text;
}

const std::string& pnl() {
    static const std::string text = "(" + amount() + R"re()(?:\s*()re" + unit() + R"re())?)re";
    return text;
}

const std::string& protectiveLabel() {
    // Decoration is the close button (read as x, X or ×) and any other mark that is neither a letter,
    // a digit nor a sign (drag handles read as "*", "=", "«"). The unit may stand before the digits
    // ("-€420.91") instead of after them, and a unit ending in a symbol ("%", "$") may end the text,
    // so the end of the amount is "no letter or digit follows" rather than a word boundary.
    static const std::string decoration = R"re((?:[xX×]|[^\p{L}\p{N}+\-]))re";
    // For "× 1 -€420.91", the "×" and the space are decoration and "1" is the skipped leading
    // number. Group 1 is "-€420.91", and group 2 stays empty.
    static const std::string text = "^" + decoration + R"re(*(?:[0-9]+(?:[.,][0-9]+)*)re" + decoration +
                                    R"re(*)?([+\-]\s*(?:US\$|[$€£])?\s*[0-9]+(?:[.,][0-9]+)*)\s*()re" + unit() +
                                    R"re()?(?![\p{L}\p{N}]))re";
    return text;
}

const std::string& plusSignedNumber() {
    // A plus sign directly before a digit that does not continue an earlier number.
    static const std::string text = R"re((?<![0-9.,])\+\s*[0-9])re";
    return text;
}

}  // namespace patterns

namespace {

using TextCharacters::codePoints;
using TextCharacters::isNumeric;

bool contains(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

const TextPattern& compactExpression() {
    static const TextPattern pattern(patterns::compactLabel(), TextPattern::Case::insensitive);
    return pattern;
}

const TextPattern& pnlExpression() {
    static const TextPattern pattern(patterns::pnl(), TextPattern::Case::insensitive);
    return pattern;
}

const TextPattern& protectiveExpression() {
    static const TextPattern pattern(patterns::protectiveLabel(), TextPattern::Case::insensitive);
    return pattern;
}

const TextPattern& plusSignedExpression() {
    static const TextPattern pattern(patterns::plusSignedNumber());
    return pattern;
}

}  // namespace

// Non-currency units are checked first and win over any symbol. Among currencies, a symbol inside
// the amount can beat the unit text, because euro is tested before dollar. For example, unit "USD"
// with amount "€5" gives eur. A text with no unit and no symbol gives nullopt, so bare numbers are
// rejected. "PT" also covers "PTS".
std::optional<ChartPnLUnit> normalizedCurrency(const std::optional<std::string>& unitText, const std::string& pnlText) {
    const std::string u = unitText ? halvexTrimmedText(TextCharacters::upperCased(*unitText)) : std::string();
    if (u == "%") return ChartPnLUnit::percent;
    if (u.starts_with("TICK")) return ChartPnLUnit::ticks;
    if (u.starts_with("PIP")) return ChartPnLUnit::pips;
    if (u.starts_with("PT") || u.starts_with("POINT")) return ChartPnLUnit::points;
    if (u == "EUR" || u == "€" || contains(pnlText, "€")) return ChartPnLUnit::eur;
    if (u == "GBP" || u == "£" || contains(pnlText, "£")) return ChartPnLUnit::gbp;
    if (u == "USD" || u == "US$" || u == "$" || contains(pnlText, "$")) return ChartPnLUnit::usd;
    return std::nullopt;
}

// A sign or currency symbol is enough on its own. An unsigned zero counts only when a unit was
// read, so "0.00 USD" passes and "0.00" does not.
bool readsAsPnL(const std::string& pnlText, double value, const std::optional<std::string>& unitText) {
    for (const std::string_view marker : {"+", "-", "$", "€", "£"}) {
        if (contains(pnlText, marker)) return true;
    }
    return value == 0 && unitText.has_value();
}

std::optional<ChartLabelReading> readCompactLabel(const std::string& text) {
    std::optional<ChartLabelReading> reading;
    // Returning false from the callback rejects this match, and true accepts it. `reading` is set
    // only on acceptance.
    compactExpression().findMatch(normalizedText(text), [&](const TextMatch& match) {
        const auto& quantityText = match.group(1);
        const auto& amountText = match.group(2);
        const auto& unitText = match.group(3);
        if (!quantityText || !amountText) return false;
        const auto currency = normalizedCurrency(unitText, *amountText);
        if (!currency) return false;
        const auto quantity = parseAmount(*quantityText);
        const auto amount = parseAmount(*amountText);
        if (!quantity || !amount) return false;
        if (!readsAsPnL(*amountText, *amount, unitText)) return false;

        ChartLabelReading found;
        // The magnitude and the written sign are kept apart. An unsigned quantity leaves
        // `explicitQuantitySign` untouched.
        found.quantityMagnitude = std::fabs(*quantity);
        const std::string signText = halvexTrimmedText(*quantityText);
        if (signText.starts_with("-")) {
            found.explicitQuantitySign = -1;
        } else if (signText.starts_with("+")) {
            found.explicitQuantitySign = 1;
        }
        // Either the parsed value not being whole or the text test on `quantityText` is enough to
        // mark the quantity fractional.
        found.quantityIsFractional =
            std::floor(found.quantityMagnitude) != found.quantityMagnitude || hasDecimalFraction(*quantityText);
        found.pnl = *amount;
        found.currency = *currency;
        found.snippet = TextCharacters::prefix(match.whole(), snippetLimit);
        // Dollar labels get the higher shape confidence; protective labels use the same rule with
        // lower values.
        found.shapeConfidence = *currency == ChartPnLUnit::usd ? 0.98 : 0.94;
        reading = std::move(found);
        return true;
    });
    return reading;
}

std::optional<std::pair<double, ChartPnLUnit>> readPnL(const std::string& text) {
    std::optional<std::pair<double, ChartPnLUnit>> reading;
    pnlExpression().findMatch(normalizedText(text), [&](const TextMatch& match) {
        const auto& amountText = match.group(1);
        const auto& unitText = match.group(2);
        if (!amountText) return false;
        const auto currency = normalizedCurrency(unitText, *amountText);
        if (!currency) return false;
        const auto amount = parseAmount(*amountText);
        if (!amount || !readsAsPnL(*amountText, *amount, unitText)) return false;
        reading = std::make_pair(*amount, *currency);
        return true;
    });
    return reading;
}

// Only the first match is tried, since the pattern is anchored at the start of the normalized
// text.
std::optional<ChartLabelReading> readProtectiveLabel(const std::string& text) {
    const std::string normalized = normalizedText(text);
    const auto match = protectiveExpression().firstMatch(normalized);
    if (!match || !match->group(1)) return std::nullopt;
    const auto currency = normalizedCurrency(match->group(2), *match->group(1));
    const auto amount = parseAmount(*match->group(1));
    if (!currency || !amount) return std::nullopt;
    ChartLabelReading reading;
    reading.pnl = *amount;
    reading.currency = *currency;
    // The snippet is cut from the whole normalized text, whereas compact labels use only the
    // matched part.
    reading.snippet = TextCharacters::prefix(normalized, snippetLimit);
    reading.shapeConfidence = *currency == ChartPnLUnit::usd ? 0.9 : 0.86;
    return reading;
}

// The result is true only when no numeric code point comes before the first "+digit". "+2 -$5" is
// true, "1 +2" is false, and "3 +$10" is false because "$" is not a digit.
bool explicitlyPlusSignedQuantity(const std::string& text) {
    const auto match = plusSignedExpression().firstMatch(text);
    if (!match) return false;
    for (const char32_t c : codePoints(text.substr(0, match->start))) {
        if (isNumeric(c)) return false;
    }
    return true;
}

}  // namespace halvex::tradingview
