/*
 * Parses recognised TradingView label text into quantities, P&L amounts and units. The
 * regular-expression texts in `patterns` are built once, then compiled once into case-insensitive
 * TextPatterns. Each reader first normalises its text: dashes become ASCII signs, odd spaces
 * become plain spaces, and whitespace runs are collapsed and trimmed. parseAmount turns the
 * matched amount into a signed double. normalizedCurrency and readsAsPnL decide whether a match
 * counts as a P&L. readCompactLabel and readProtectiveLabel then fill a ChartLabelReading, with
 * fixed shape confidences that rank US dollars higher.
 */
#include "core/chart/tradingview/TradingViewLabelGrammar.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/chart/tradingview/TextCharacters.h"
#include "core/chart/tradingview/TextPattern.h"
#include "core/support/UTF8.h"

namespace halvex::TradingViewChartDetector {

namespace patterns {

// Function-local so callers running during static initialisation still find the texts.
const std::string& amount() {
    // An amount takes one of three forms: a sign, then an optional currency, then digits
    // ("-$12.50"); a currency, then an optional sign, then digits ("€+3"); or a zero that stands
    // alone and is not part of a larger number ("0.00").
    static const std::string text =
        R"re((?:[+\-]\s*(?:US\$|[$€£])?\s*[0-9]+(?:[.,][0-9]+)*|(?:US\$|[$€£])\s*[+\-]?\s*[0-9]+(?:[.,][0-9]+)*|(?<![0-9.,])0+(?:[.,]0+)*(?![0-9])))re";
    return text;
}

const std::string& unit() {
    static const std::string text = R"re((?:USD|US\$|EUR|GBP|TICKS?|PIPS?|PTS?|POINTS?|%|[$€£]))re";
    return text;
}

// Group 1 is the quantity, an optionally signed number that does not continue a number before it.
// It is followed by spaces or bar-like marks ("|", "¦", "!"), then group 2 holds the amount and
// group 3 an optional unit. For example, "2 | +$150.00 USD" gives "2", "+$150.00" and "USD".
const std::string& compactLabel() {
    static const std::string text = R"re((?<![0-9.,])([+\-]?\s*[0-9]+(?:[.,][0-9]+)*)[\s|¦!]*()re" + amount() +
                                    R"re()(?:\s*()re" + unit() + R"re())?)re";
    return text;
}

const std::string& pnl() {
    // Group 1 is the amount and group 2 the optional unit.
    static const std::string text = "(" + amount() + R"re()(?:\s*()re" + unit() + R"re())?)re";
    return text;
}

const std::string& protectiveLabel() {
    // Decoration is the close button (read as x, X or ×) and any other mark that is neither a letter,
    // a digit nor a sign (drag handles read as "*", "=", "«"). The unit may stand before the digits
    // ("-€420.91") instead of after them, and a unit ending in a symbol ("%", "$") may end the text,
    // so the end of the amount is "no letter or digit follows" rather than a word boundary.
    static const std::string decoration = R"re((?:[xX×]|[^\p{L}\p{N}+\-]))re";
    // This pattern is anchored at the start. It allows leading decoration and an optional unsigned
    // number with more decoration, then group 1, an amount that must carry a sign, then group 2,
    // an optional unit. For example, "× 1 -€420.91" gives "-€420.91" in group 1.
    static const std::string text = "^" + decoration + R"re(*(?:[0-9]+(?:[.,][0-9]+)*)re" + decoration +
                                    R"re(*)?([+\-]\s*(?:US\$|[$€£])?\s*[0-9]+(?:[.,][0-9]+)*)\s*()re" + unit() +
                                    R"re()?(?![\p{L}\p{N}]))re";
    return text;
}

const std::string& plusSignedNumber() {
    // Matches a "+" that does not follow a digit or separator and is followed by a digit.
    static const std::string text = R"re((?<![0-9.,])\+\s*[0-9])re";
    return text;
}

}  // namespace patterns

namespace {

using TextCharacters::codePoints;
using TextCharacters::isNumeric;

// '.' and ',' are both treated as possible decimal or grouping marks; parseAmount decides which.
bool isSeparator(char32_t c) { return c == U'.' || c == U','; }

void removeAll(std::u32string& text, std::u32string_view piece) {
    // The search resumes at the erase point, because the text after it has shifted left.
    for (std::size_t at = text.find(piece); at != std::u32string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
}

// The number part of an amount: normalised, currency symbols and spaces removed, the sign taken off.
struct UnsignedNumber {
    std::u32string digits;
    double sign = 1;
};

// Example: "US$ -1,234.5" becomes "-1,234.5" once the currency and spaces are removed, and then
// sign -1 with digits "1,234.5". Only the first remaining character is taken as a sign.
UnsignedNumber unsignedNumber(const std::string& text) {
    UnsignedNumber number;
    std::u32string& body = number.digits;
    body = codePoints(normalizedText(text));
    // "US$" is removed before the single symbols; otherwise removing "$" would leave "US" behind.
    removeAll(body, U"US$");
    std::erase_if(body, [](char32_t c) { return c == U'$' || c == U'€' || c == U'£' || c == U' '; });
    for (char32_t& c : body) {
        if (c == U'\u2212') c = U'-';
    }
    if (!body.empty() && body.front() == U'-') {
        number.sign = -1;
        body.erase(0, 1);
    } else if (!body.empty() && body.front() == U'+') {
        body.erase(0, 1);
    }
    return number;
}

// Returns the index of the last '.' or ',', or npos when there is none.
std::size_t lastSeparator(const std::u32string& text) {
    for (std::size_t index = text.size(); index > 0; --index) {
        if (isSeparator(text[index - 1])) return index - 1;
    }
    return std::u32string::npos;
}

bool allNumeric(std::u32string_view text) {
    for (const char32_t c : text) {
        if (!isNumeric(c)) return false;
    }
    return true;
}

// A decimal number made of ASCII digits and at most one "."; absent for anything else, an
// overflow included.
std::optional<double> parsedDecimal(const std::u32string& text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (const char32_t c : text) {
        // from_chars reads only ASCII, so any wider code point rejects the text.
        if (c >= 0x80) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    double value = 0;
    const char* end = ascii.data() + ascii.size();
    // The fixed format rejects exponents. The stop != end test rejects anything left over, such as
    // a second '.'.
    const auto [stop, error] = std::from_chars(ascii.data(), end, value, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool contains(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

// Each pattern is compiled once, on first use, and shared by every later call.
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

const TextPattern& bareNumberExpression() {
    static const TextPattern pattern(R"re(^[0-9][0-9.,]*$)re");
    return pattern;
}

const TextPattern& plusSignedExpression() {
    static const TextPattern pattern(patterns::plusSignedNumber());
    return pattern;
}

const TextPattern& whiteSpaceRun() {
    static const TextPattern pattern(R"re(\s+)re");
    return pattern;
}

}  // namespace

// Maps the minus sign, en dash and em dash to '-', the full-width plus to '+', and the no-break,
// thin and narrow no-break spaces to ' '. It then collapses whitespace runs to one space and trims
// the ends.
std::string normalizedText(const std::string& text) {
    std::u32string points = codePoints(text);
    for (char32_t& c : points) {
        if (c == U'\u2212' || c == U'\u2013' || c == U'\u2014') {
            c = U'-';
        } else if (c == U'\uFF0B') {
            c = U'+';
        } else if (c == U'\u00A0' || c == U'\u2009' || c == U'\u202F') {
            c = U' ';
        }
    }
    return halvexTrimmedText(whiteSpaceRun().replacingMatches(TextCharacters::utf8(points), " "));
}

// The last separator decides the meaning. When exactly three numerals follow it, it is grouping:
// "1,234" gives 1234 and "1.234" also gives 1234. Otherwise it is the decimal point and every
// earlier separator is dropped: "1.234.567,8" gives 1234567.8 and "12,50" gives 12.5.
std::optional<double> parseAmount(const std::string& text) {
    const UnsignedNumber number = unsignedNumber(text);
    const std::u32string& body = number.digits;
    if (body.empty()) return std::nullopt;
    // Any leftover sign, letter or other mark makes the text unreadable, for example "--5".
    for (const char32_t c : body) {
        if (!isNumeric(c) && !isSeparator(c)) return std::nullopt;
    }
    const std::size_t separator = lastSeparator(body);
    std::u32string plain;
    if (separator == std::u32string::npos) {
        plain = body;
    } else {
        const std::u32string_view tail = std::u32string_view(body).substr(separator + 1);
        std::u32string head = body.substr(0, separator);
        std::erase_if(head, isSeparator);
        if (tail.size() == 3 && allNumeric(tail)) {
            plain = head + std::u32string(tail);
        } else {
            plain = head + U"." + std::u32string(tail);
        }
    }
    const auto value = parsedDecimal(plain);
    if (!value) return std::nullopt;
    return number.sign * *value;
}

// Follows parseAmount's rule. It is true only when the last separator is followed by numerals
// whose count is not three. So "0.5" and "2.0" are true, while "2.000" (grouping) and "3" are
// false.
bool hasDecimalFraction(const std::string& text) {
    const UnsignedNumber number = unsignedNumber(text);
    const std::size_t separator = lastSeparator(number.digits);
    if (separator == std::u32string::npos) return false;
    const std::u32string_view tail = std::u32string_view(number.digits).substr(separator + 1);
    if (tail.empty() || !allNumeric(tail)) return false;
    return tail.size() != 3;
}

// Explicit units are checked first (percent, ticks, pips, points). Then euro, pound and dollar are
// checked, each by its unit or by a symbol in the amount text, in that order. A signed number with
// neither a unit nor a symbol gives nothing, so the readers reject it.
std::optional<std::string> normalizedCurrency(const std::optional<std::string>& unitText, const std::string& pnlText) {
    const std::string u = unitText ? halvexTrimmedText(TextCharacters::upperCased(*unitText)) : std::string();
    if (u == "%") return ChartLabelUnit::percent;
    if (u.starts_with("TICK")) return ChartLabelUnit::ticks;
    if (u.starts_with("PIP")) return ChartLabelUnit::pips;
    if (u.starts_with("PT") || u.starts_with("POINT")) return ChartLabelUnit::points;
    if (u == "EUR" || u == "€" || contains(pnlText, "€")) return ChartLabelUnit::eur;
    if (u == "GBP" || u == "£" || contains(pnlText, "£")) return ChartLabelUnit::gbp;
    if (u == "USD" || u == "US$" || u == "$" || contains(pnlText, "$")) return ChartLabelUnit::usd;
    return std::nullopt;
}

// A sign or currency symbol in the amount text is enough. A bare zero, which the amount pattern
// lets through unsigned, counts only with a unit, for example "0.00 USD".
bool readsAsPnL(const std::string& pnlText, double value, const std::optional<std::string>& unitText) {
    for (const std::string_view marker : {"+", "-", "$", "€", "£"}) {
        if (contains(pnlText, marker)) return true;
    }
    return value == 0 && unitText.has_value();
}

std::optional<ChartLabelReading> readCompactLabel(const std::string& text) {
    std::optional<ChartLabelReading> reading;
    compactExpression().findMatch(normalizedText(text), [&](const TextMatch& match) {
        const auto& quantityText = match.group(1);
        const auto& amountText = match.group(2);
        const auto& unitText = match.group(3);
        // A rejected match returns false and leaves `reading` unset; only an accepted match fills
        // it.
        if (!quantityText || !amountText) return false;
        const auto currency = normalizedCurrency(unitText, *amountText);
        if (!currency) return false;
        const auto quantity = parseAmount(*quantityText);
        const auto amount = parseAmount(*amountText);
        if (!quantity || !amount) return false;
        if (!readsAsPnL(*amountText, *amount, unitText)) return false;

        ChartLabelReading found;
        found.quantityMagnitude = std::fabs(*quantity);
        // An unsigned quantity leaves explicitQuantitySign at its default.
        const std::string signText = halvexTrimmedText(*quantityText);
        if (signText.starts_with("-")) {
            found.explicitQuantitySign = -1;
        } else if (signText.starts_with("+")) {
            found.explicitQuantitySign = 1;
        }
        // "1.50" is fractional by value. "2.0" parses as 2 but is fractional by its text. "1,000"
        // is not fractional, because its separator is grouping.
        found.quantityIsFractional =
            std::floor(found.quantityMagnitude) != found.quantityMagnitude || hasDecimalFraction(*quantityText);
        found.pnl = *amount;
        found.currency = *currency;
        found.snippet = TextCharacters::prefix(match.whole(), snippetLimit);
        // Dollar labels get a higher shape confidence than every other unit.
        found.shapeConfidence = *currency == ChartLabelUnit::usd ? 0.98 : 0.94;
        reading = std::move(found);
        return true;
    });
    return reading;
}

std::optional<std::pair<double, std::string>> readPnL(const std::string& text) {
    std::optional<std::pair<double, std::string>> reading;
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

// Only the first match is used. No readsAsPnL check is needed because the pattern requires a sign
// on the amount. The snippet is taken from the whole normalised text, not just the match.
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
    reading.snippet = TextCharacters::prefix(normalized, snippetLimit);
    reading.shapeConfidence = *currency == ChartLabelUnit::usd ? 0.9 : 0.86;
    return reading;
}

// The pattern is anchored at both ends, so the whole raw text must be a digit followed only by
// digits, '.' and ','.
bool isBareNumber(const std::string& text) { return bareNumberExpression().matchesAnywhere(text); }

// True when the first "+digit" has no numeral anywhere before it. "+2" gives true, while "3 +2"
// gives false.
bool explicitlyPlusSignedQuantity(const std::string& text) {
    const auto match = plusSignedExpression().firstMatch(text);
    if (!match) return false;
    for (const char32_t c : codePoints(text.substr(0, match->start))) {
        if (isNumeric(c)) return false;
    }
    return true;
}

}  // namespace halvex::TradingViewChartDetector
