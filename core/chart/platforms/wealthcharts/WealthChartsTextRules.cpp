/*
 * Predicates for sorting WealthCharts texts; all but the watermark test use static
 * case-insensitive patterns, compiled on first use and matched anywhere in the normalised text.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsTextRules.h"

#include "core/chart/platforms/wealthcharts/WealthChartsLabelGrammar.h"
#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/TextPattern.h"
#include "core/support/UTF8.h"

namespace halvex::wealthcharts {

bool isWatermark(const std::string& text) {
    std::string letters;
    // Only ASCII letters survive, so «Wealth-Charts.com» becomes WEALTHCHARTSCOM and matches.
    for (const char c : halvexUppercased(text)) {
        if (c >= 'A' && c <= 'Z') letters += c;
    }
    return letters.find("WEALTHCHARTS") != std::string::npos;
}

bool isOrderPanelControl(const std::string& text) {
    // The last alternative is anchored to the whole text, so a single word like BID counts only
    // when it stands alone.
    static const TextPattern control(
        "\\b(?:BUY|SELL)\\s*(?:MKT|MARKET)\\b|\\bFLATTEN\\b|\\bREVERSE\\b|\\b(?:CLOSE|CANCEL)\\s*ALL\\b|"
        "^\\s*(?:BUY|SELL|MKT|BID|ASK|QTY)\\s*$",
        TextPattern::Case::insensitive);
    return control.matchesAnywhere(normalizedText(text));
}

bool hasUnitToken(const std::string& text) {
    // The lookahead stops the unit word from running on into a longer word.
    static const TextPattern unitToken("[0-9]\\s*(?:PTS?|POINTS?|USD)(?![A-Z])|\\$", TextPattern::Case::insensitive);
    return unitToken.matchesAnywhere(normalizedText(text));
}

bool isIndicatorLabel(const std::string& text) {
    static const TextPattern bracketedNumber("\\(\\s*[+\\-]?[0-9]", TextPattern::Case::insensitive);
    static const TextPattern numberThenWord("^[0-9][0-9.,]*\\s*[|\u00A6:]?\\s*[A-Z]{2,}", TextPattern::Case::insensitive);
    static const TextPattern wordThenDecimal("[A-Z]{2,}.*[0-9]+[.,][0-9]+", TextPattern::Case::insensitive);
    const std::string normalized = normalizedText(text);
    if (hasUnitToken(normalized)) return false;
    // Each pattern is tried on both the normalised text and cleanedLabel's form; one match on
    // either suffices.
    const std::string cleaned = cleanedLabel(text);
    for (const TextPattern* pattern : {&bracketedNumber, &numberThenWord, &wordThenDecimal}) {
        if (pattern->matchesAnywhere(normalized) || pattern->matchesAnywhere(cleaned)) return true;
    }
    return false;
}

}  // namespace halvex::wealthcharts
