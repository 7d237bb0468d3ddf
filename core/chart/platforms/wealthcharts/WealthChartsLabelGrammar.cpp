/*
 * Turns the text read off a position box or a bracket row into typed readings. Both readers first
 * run cleanedLabel, which turns bars, brackets and crosses into spaces and drops noise words and
 * dash runs. They then repair a separator misread as a character and match an anchored,
 * case-insensitive pattern whose groups parseAmount converts. readPosition returns a
 * PositionReading or the reason the text is none, and retries with up to three stray words cut
 * from each end. readBracket returns a BracketReading or nothing, trying a bare number as a
 * working order's price before a signed amount with a unit.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsLabelGrammar.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/TextPattern.h"
#include "core/support/UTF8.h"

namespace halvex::wealthcharts {

// Indexed by the enum's ordinal, so the strings must stay in BracketKind's declared order: limit,
// stop, stopLimit.
const std::string& rawValue(BracketKind kind) {
    static const std::array<std::string, 3> values{"limit", "stop", "stop-limit"};
    return values[static_cast<std::size_t>(kind)];
}

// Case-sensitive: «stop» gives stop, «Stop» gives nullopt.
std::optional<BracketKind> parseBracketKind(const std::string& text) {
    for (const BracketKind kind : allBracketKinds) {
        if (rawValue(kind) == text) return kind;
    }
    return std::nullopt;
}

namespace {

constexpr auto insensitive = TextPattern::Case::insensitive;

// Groups: 1 quantity, 2 sign (absent when only spaces separate quantity and amount), 3 currency
// before the amount, 4 amount, 5 unit after it. «2 +12.50pt» gives 2, +, none, 12.50, pt. The
// amount must begin and end with a digit.
const TextPattern& positionExpression() {
    static const TextPattern pattern(
        "^([0-9]+(?:[.,][0-9]+)?)(?:\\s*([+\\-])\\s*|\\s+)(US\\$|\\$)?\\s*([0-9](?:[0-9.,]*[0-9])?)\\s*"
        "(POINTS|POINT|PTS|PT|USD|US\\$|\\$)?$",
        insensitive);
    return pattern;
}

// Groups: 1 verb, where SELL? also takes the «Sel» of «Sel2»; 2 quantity; 3 order type; 4 the
// rest. The compound types come first among the alternatives, else «STP LMT» would match as STP
// with «LMT» left in the rest.
const TextPattern& bracketExpression() {
    static const TextPattern pattern(
        "^(BUY|SELL?)\\s*([0-9]+(?:[.,][0-9]+)?)\\s*"
        "(STOP\\s*LIMIT|STOP\\s*LMT|STP\\s*LMT|STP\\s*LIMIT|LIMIT|LMT|STOP|STP)(.*)$",
        insensitive);
    return pattern;
}

const TextPattern& bracketAmountExpression() {
    static const TextPattern pattern(
        "^(?:([+\\-])\\s*)?(US\\$|\\$)?\\s*([0-9](?:[0-9.,]*[0-9])?)\\s*(USD|US\\$|\\$|S|POINTS|POINT|PTS|PT)?$",
        insensitive);
    return pattern;
}

// A working order's price: a bare number, perhaps with a stray mark or digit of the box's edge
// after it, but no sign and no unit.
const TextPattern& orderPriceExpression() {
    // The lookahead keeps S, PT, PTS and US from passing as an edge mark, and [^\s$] keeps out $.
    // So «665.00 S» and «665.00 pt» fall through to the amount pattern, while «2,247.5 i» reads
    // 2,247.5.
    static const TextPattern pattern("^([0-9](?:[0-9.,]*[0-9])?)(?:\\s+(?!(?:S|PTS?|US)$)[^\\s$]{1,2})?$", insensitive);
    return pattern;
}

// The bar between quantity and amount read as 1, I, l or a bar.
std::string repairedPositionSeparator(const std::string& text) {
    // Lone I, l and bars are already gone after cleanedLabel, so this turns «2 1 +12.50pt» into «2
    // +12.50pt», or drops an I, l or 1 glued to the sign as in «2 I+12.50pt». The lookahead keeps
    // the sign.
    static const TextPattern bar("^([0-9]+(?:[.,][0-9]+)?)\\s+[1Il|]\\s*(?=[+\\-])");
    return bar.replacingMatches(text, [](const TextMatch& match) { return *match.group(1) + " "; });
}

// The bars around the order type read as 1, I, l or a bar.
std::string repairedBracketSeparators(const std::string& text) {
    static const TextPattern afterQuantity(
        "^(BUY|SELL?)\\s*([0-9]+(?:[.,][0-9]+)?)\\s+[1Il|]\\s+(?=(?:STOP|STP|LIMIT|LMT))", insensitive);
    static const TextPattern afterKind(
        "(STOP\\s*LIMIT|STOP\\s*LMT|STP\\s*LMT|STP\\s*LIMIT|LIMIT|LMT|STOP|STP)\\s+[1Il|]\\s*(?=[+\\-$])", insensitive);
    const std::string first = afterQuantity.replacingMatches(
        text, [](const TextMatch& match) { return *match.group(1) + " " + *match.group(2) + " "; });
    return afterKind.replacingMatches(first, [](const TextMatch& match) { return *match.group(1) + " "; });
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // does not loop, as « × » contains «×».
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

bool isDashCharacter(char c) { return c == '-' || c == '_' || c == '=' || c == '~'; }

bool endsWithUnit(const std::string& word) {
    const std::string upper = halvexUppercased(word);
    for (const std::string_view unit : {"PT", "PTS", "POINT", "POINTS", "USD", "$"}) {
        if (upper.size() >= unit.size() && upper.compare(upper.size() - unit.size(), unit.size(), unit) == 0) {
            return true;
        }
    }
    return false;
}

bool isPointsUnit(const std::string& unit) {
    const std::string upper = halvexUppercased(unit);
    return upper.starts_with("PT") || upper.starts_with("POINT");
}

}  // namespace

// The trailing scan stops at begin, so the two runs never overlap. For «--», begin and end both
// come to 2 and the result is empty.
std::string strippedDashRuns(const std::string& word) {
    std::size_t begin = 0;
    while (begin < word.size() && isDashCharacter(word[begin])) ++begin;
    if (begin < 2) begin = 0;  // a single leading minus is the amount's sign
    std::size_t end = word.size();
    while (end > begin && isDashCharacter(word[end - 1])) --end;
    if (word.size() - end < 2) end = word.size();
    return begin >= end ? std::string() : word.substr(begin, end - begin);
}

std::string cleanedLabel(const std::string& text) {
    std::string t = normalizedText(text);
    for (const std::string_view cross : {"\u00D7", "\u2715", "\u2716", "\u2A2F", "\u2717"}) {
        t = replacedAll(std::move(t), cross, " \u00D7 ");
    }
    for (const std::string_view bar : {"|", "\u00A6", "\u2502", "[", "]", "(", ")"}) t = replacedAll(std::move(t), bar, " ");

    std::vector<std::string> words;
    std::size_t start = 0;
    // <= takes the word after the last space; a missing space is clamped to t.size().
    while (start <= t.size()) {
        const std::size_t space = std::min(t.find(' ', start), t.size());
        std::string word = t.substr(start, space - start);
        start = space + 1;
        if (word.empty()) continue;
        // Words of two or more dashes and dots, such as dotted leaders, go; a lone «-» or «.»
        // stays.
        if (word.size() >= 2 && std::all_of(word.begin(), word.end(), [](char c) {
                return isDashCharacter(c) || c == '.';
            })) {
            continue;
        }
        word = strippedDashRuns(word);
        if (word.empty()) continue;
        static const std::vector<std::string_view> noise{"\u00D7", "x", "X", "I", "l", "!", "\u00B7", "\u2022", ":"};
        if (std::find(noise.begin(), noise.end(), word) != noise.end()) continue;
        words.push_back(std::move(word));
    }
    // The close button's cross read into the unit («+12.50ptx»).
    if (!words.empty()) {
        std::string& last = words.back();
        // Only the last word, and only if what precedes its x ends in a unit: «+12.50ptx» becomes
        // «+12.50pt», «Box» stays.
        if (last.size() >= 2 && (last.back() == 'x' || last.back() == 'X') && endsWithUnit(last.substr(0, last.size() - 1))) {
            last.pop_back();
        }
    }
    // The box's right edge read as a character after the unit («+12.50pt 1»).
    if (words.size() >= 2) {
        static const std::vector<std::string_view> edges{"1", "I", "l", "|", "!"};
        // One mark at most, and only after a unit: «-3.25 pts 1» loses its 1, «2 1» keeps it.
        if (std::find(edges.begin(), edges.end(), words.back()) != edges.end() && endsWithUnit(words[words.size() - 2])) {
            words.pop_back();
        }
    }
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

namespace {

// Repair runs only when the text does not already match, so a valid text is never altered.
// Failures come in order: no match or an unparseable number is notALabel, then a missing unit is
// missingUnit before the sign is looked at. So «3 12.50» is missingUnit and «3 12.50pt» is
// unsignedPnL.
std::variant<PositionReading, LabelGrammarFailure> readCleanedPosition(std::string t, bool barMayBeMisread) {
    if (barMayBeMisread && !positionExpression().firstMatch(t)) t = repairedPositionSeparator(t);
    const std::optional<TextMatch> match = positionExpression().firstMatch(t);
    if (!match) return LabelGrammarFailure::notALabel;
    const std::optional<std::string>& quantityText = match->group(1);
    const std::optional<std::string>& amountText = match->group(4);
    if (!quantityText || !amountText) return LabelGrammarFailure::notALabel;
    const std::optional<double> quantity = parseAmount(*quantityText);
    const std::optional<double> amount = parseAmount(*amountText);
    if (!quantity || !amount) return LabelGrammarFailure::notALabel;
    const std::optional<std::string>& unit = match->group(5) ? match->group(5) : match->group(3);
    if (!unit) return LabelGrammarFailure::missingUnit;

    PositionReading reading;
    if (const std::optional<std::string>& sign = match->group(2)) {
        reading.pnl = *sign == "-" ? -*amount : *amount;
        reading.isSigned = true;
    } else if (*amount != 0) {
        return LabelGrammarFailure::unsignedPnL;
    }
    reading.quantity = *quantity;
    reading.quantityIsFractional = hasDecimalFraction(*quantityText);
    reading.currency = isPointsUnit(*unit) ? ChartPnLUnit::points : ChartPnLUnit::usd;
    reading.text = t;
    return reading;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t space = std::min(text.find(' ', start), text.size());
        if (space > start) words.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

std::string joinedWords(const std::vector<std::string>& words, std::size_t first, std::size_t end) {
    std::string text;
    for (std::size_t i = first; i < end; ++i) text += (text.empty() ? "" : " ") + words[i];
    return text;
}

bool hasDigit(const std::string& word) {
    return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A word before the quantity that cannot belong to a label: no digit, sign or currency, and no
// order word (a bracket row must not lose its verb and pass for a position).
bool isLeadingStray(const std::string& word) {
    // The anchored pattern makes matchesAnywhere a whole-word test: «SELL» is an order word, «WL»
    // is a stray.
    static const TextPattern orderWord("^(?:BUY|SELL|LIMIT|LMT|STOP|STP)$", insensitive);
    if (hasDigit(word) || orderWord.matchesAnywhere(word)) return false;
    return std::none_of(word.begin(), word.end(), [](char c) { return c == '+' || c == '-' || c == '$'; });
}

// A word after the amount that cannot change it: short marks or letters read off the box's edge
// or the close button, or any word without a digit.
bool isTrailingStray(const std::string& word) { return word.size() <= 2 || !hasDigit(word); }

}  // namespace

std::variant<PositionReading, LabelGrammarFailure> readPosition(const std::string& text) {
    // «7 1 | -5.00pt»: a real bar after the «1» makes it the quantity, not a misread bar.
    static const TextPattern quantityBeforeBar("[0-9]\\s+[1Il]\\s*[|\u00A6\u2502]\\s*[+\\-]");
    // Tested before cleaning, because cleaning turns bars into spaces. In «7 1 | -5.00pt» the bar
    // after the 1 switches repair off, so the 1 is not dropped as a misread bar and 7 is not read
    // as the quantity.
    const bool barMayBeMisread = !quantityBeforeBar.matchesAnywhere(normalizedText(text));
    const std::string t = cleanedLabel(text);
    const auto whole = readCleanedPosition(t, barMayBeMisread);
    if (std::holds_alternative<PositionReading>(whole)) return whole;

    // Candles and lines against the box read as letters around its label: the label between them
    // is read alone. At most a few words go from either end.
    constexpr std::size_t strayLimit = 3;
    const std::vector<std::string> words = wordsOf(t);
    std::size_t first = 0;
    while (first < words.size() && first < strayLimit && isLeadingStray(words[first])) ++first;
    LabelGrammarFailure failure = std::get<LabelGrammarFailure>(whole);
    // Leading strays are cut all together. Each step then drops one more trailing word, at most
    // three, and stops as soon as the word to drop is no trailing stray. For «3 +0.33pts tl held»,
    // end 3 tries «3 +0.33pts tl» and end 2 reads «3 +0.33pts».
    for (std::size_t end = words.size(); end > first && words.size() - end <= strayLimit; --end) {
        if (first == 0 && end == words.size()) continue;
        if (end < words.size() && !isTrailingStray(words[end])) break;
        const auto trimmed = readCleanedPosition(joinedWords(words, first, end), barMayBeMisread);
        if (std::holds_alternative<PositionReading>(trimmed)) return trimmed;
        // The label without its strays says better why it is none.
        if (failure == LabelGrammarFailure::notALabel) failure = std::get<LabelGrammarFailure>(trimmed);
    }
    // A notALabel is replaced by the next trimmed span's reason, and a more specific reason then
    // stays: «Tt 2 +12.50 ww» returns missingUnit, found for «2 +12.50».
    return failure;
}

std::optional<BracketReading> readBracket(const std::string& text) {
    const std::string t = repairedBracketSeparators(cleanedLabel(text));
    const std::optional<TextMatch> match = bracketExpression().firstMatch(t);
    if (!match) return std::nullopt;
    const std::optional<double> quantity = parseAmount(*match->group(2));
    if (!quantity) return std::nullopt;

    BracketReading reading;
    // «Sel2»: the second l of Sell runs into the quantity.
    reading.verb = halvexUppercased(*match->group(1)).starts_with("SEL") ? "SELL" : "BUY";
    reading.protectedSide = reading.verb == "SELL" ? 1 : -1;
    reading.quantity = *quantity;
    const std::string kind = halvexUppercased(*match->group(3));
    // Substring tests: «STP LMT» holds both STP and LMT and gives stopLimit.
    const bool stop = kind.find("STOP") != std::string::npos || kind.find("STP") != std::string::npos;
    const bool limit = kind.find("LIMIT") != std::string::npos || kind.find("LMT") != std::string::npos;
    reading.kind = stop && limit ? BracketKind::stopLimit : stop ? BracketKind::stop : BracketKind::limit;
    reading.text = t;

    const std::string rest = halvexTrimmedText(match->group(4).value_or(""));
    if (rest.empty()) return reading;
    // A nonzero price returns at once, so a reading never carries both orderPrice and pnl; a zero
    // falls through to the amount.
    if (const std::optional<TextMatch> price = orderPriceExpression().firstMatch(rest)) {
        // No order is placed at a price of zero; a bare zero is an amount that lost its unit.
        const std::optional<double> value = parseAmount(price->group(1).value_or(""));
        if (value && *value != 0) {
            reading.orderPrice = value;
            return reading;
        }
    }
    // «665.00 $» has a unit but no sign on a nonzero amount, and «-12.00» has a sign but no unit;
    // both return without pnl or currency.
    const std::optional<TextMatch> amountMatch = bracketAmountExpression().firstMatch(rest);
    if (!amountMatch) return reading;
    const std::optional<double> amount = parseAmount(amountMatch->group(3).value_or(""));
    const std::optional<std::string>& unit = amountMatch->group(4) ? amountMatch->group(4) : amountMatch->group(2);
    if (!amount || !unit) return reading;
    if (const std::optional<std::string>& sign = amountMatch->group(1)) {
        reading.pnl = *sign == "-" ? -*amount : *amount;
    } else if (*amount == 0) {
        reading.pnl = 0.0;
    } else {
        return reading;
    }
    reading.currency = isPointsUnit(*unit) ? ChartPnLUnit::points : ChartPnLUnit::usd;
    return reading;
}

}  // namespace halvex::wealthcharts
