#include "core/chart/platforms/tradingview/TradingViewBadgeTexts.h"

#include <array>
#include <string_view>

#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"
#include "core/chart/reading/TextCharacters.h"
#include "core/chart/reading/TextPattern.h"

namespace halvex::tradingview {

namespace {

// Anything a P&L or a protective label prints after its amount.
constexpr std::array<std::string_view, 11> kUnitTokens{"USD", "$", "EUR", "€", "GBP", "£", "TICK", "PIP", "POINT", "PTS", "%"};
// The units a one-letter misreading most often turns into another word (USO, EUP, GBF, PT5 ...).
constexpr std::array<std::u32string_view, 4> kNearMissUnits{U"USD", U"EUR", U"GBP", U"PTS"};

// A sign, an optional currency symbol and a digit: the start of a signed amount.
const TextPattern& signedAmount() {
    static const TextPattern pattern(R"re([+\-]\s*[\$€£]?\s*[0-9])re");
    return pattern;
}

// A quantity, white space, then a signed amount: the badge's digits were read with the label.
const TextPattern& quantityBeforeAmount() {
    static const TextPattern pattern(R"re([+\-]?[0-9]+(?:[.,][0-9]+)*\s+[+\-]\s*[\$€£]?\s*[0-9])re");
    return pattern;
}

std::string normalizedUpper(const std::string& text) {
    return TextCharacters::upperCased(normalizedText(text));
}

bool holdsUnitToken(const std::string& upper) {
    for (const std::string_view token : kUnitTokens) {
        if (upper.find(token) != std::string::npos) return true;
    }
    return false;
}

bool holdsNumeric(const std::string& upper) {
    for (const char32_t c : TextCharacters::codePoints(upper)) {
        if (TextCharacters::isNumeric(c)) return true;
    }
    return false;
}

bool isNearMiss(const std::u32string& run) {
    if (run.size() != 3) return false;
    for (const std::u32string_view unit : kNearMissUnits) {
        int differences = 0;
        for (std::size_t i = 0; i < 3; ++i) differences += run[i] == unit[i] ? 0 : 1;
        if (differences == 1) return true;
    }
    return false;
}

bool upperLooksLikePnL(const std::string& upper) { return holdsUnitToken(upper) && signedAmount().matchesAnywhere(upper); }

bool upperContainsNearMissUnit(const std::string& upper) {
    std::u32string run;
    for (const char32_t c : TextCharacters::codePoints(upper)) {
        if (TextCharacters::isLetter(c)) {
            run += c;
            continue;
        }
        if (isNearMiss(run)) return true;
        run.clear();
    }
    return isNearMiss(run);
}

}  // namespace

bool looksLikePnL(const std::string& text) { return upperLooksLikePnL(normalizedUpper(text)); }

bool worthProbingForBadge(const std::string& text) {
    const std::string upper = normalizedUpper(text);
    if (upperLooksLikePnL(upper)) return true;
    if (!holdsNumeric(upper)) return false;
    return holdsUnitToken(upper) || upperContainsNearMissUnit(upper);
}

bool containsNearMissUnit(const std::string& text) { return upperContainsNearMissUnit(normalizedUpper(text)); }

bool containsQuantity(const std::string& text) {
    return quantityBeforeAmount().matchesAnywhere(normalizedText(text));
}

}  // namespace halvex::tradingview
