/*
 * Builds on its first call a case-insensitive table of rejection patterns, then classifies a text
 * by the first pattern found anywhere in its normalised, upper-cased form. Texts left empty are
 * rejected as emptyText. Patterns that fail isUsable are dropped, so later rules then see texts
 * those patterns would have claimed.
 */
#include "core/chart/platforms/tradingview/TradingViewTextRules.h"

#include <array>
#include <utility>

#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"
#include "core/chart/reading/TextCharacters.h"

namespace halvex::tradingview {

namespace {

struct RuleSource {
    ChartRejectionRule rule;
    const char* pattern;
};

// Tried in this order: «Buy Limit» must read as a limit order before the quote-button rule sees «Buy».
constexpr std::array<RuleSource, 7> ruleSources{{
    {ChartRejectionRule::positionDrawingTool, R"re(\b(?:LONG|SHORT)\s+POSITION\b)re"},
    {ChartRejectionRule::drawingToolStatistics,
     R"re(\bRISK\s*[/:\-]?\s*REWARD\b|\bR\s*/\s*R\b|\bAMOUNT\b|\bQTY\b|\bQUANTITY\b|\bOPEN\s*P\s*&?\s*L\b|\bOPEN\s*PNL\b|\bENTRY\s*PRICE\b|\bLOT\s*SIZE\b|\bPROFIT\s*LEVEL\b|\bSTOP\s*LEVEL\b)re"},
    {ChartRejectionRule::orderToast,
     R"re(\bORDERS?\b|\bEXECUTED\b|\bFILLED\b|\bCANCELL?ED\b|\bREJECTED\b|\bPLACED\b|\bMODIFIED\b|\bWORKING\b|\bPENDING\b|\bSUBMITTED\b)re"},
    {ChartRejectionRule::stopOrder, R"re(\bSTOP\b|\bSTOPS\b|\bS\s*/\s*L\b|\bSL\b|\bTRAILING\b)re"},
    {ChartRejectionRule::limitOrder, R"re(\bLIMIT\b|\bMKT\b|\bMARKET\s+ORDER\b)re"},
    {ChartRejectionRule::targetOrder, R"re(\bTARGETS?\b|\bTAKE\s*-?\s*PROFIT\b|\bTP\b|\bT/P\b)re"},
    {ChartRejectionRule::quoteButton, R"re(\bBUY\b|\bSELL\b|\bBID\b|\bASK\b)re"},
}};

}  // namespace

const std::vector<TextRule>& textRules() {
    // The lambda runs on the first call only, and every later call returns the same vector.
    static const std::vector<TextRule> table = [] {
        std::vector<TextRule> rules;
        for (const RuleSource& source : ruleSources) {
            auto pattern = std::make_shared<const TextPattern>(source.pattern, TextPattern::Case::insensitive);
            // Unusable patterns are skipped and the order of the rest is kept.
            if (pattern->isUsable()) rules.push_back({source.rule, std::move(pattern)});
        }
        return rules;
    }();
    return table;
}

std::optional<ChartRejectionRule> textRejection(const std::string& text) {
    // The word boundaries keep «Stopped» and «Buyer» from matching STOP and BUY.
    const std::string upper = TextCharacters::upperCased(normalizedText(text));
    // For example, «   » normalises to nothing.
    if (upper.empty()) return ChartRejectionRule::emptyText;
    for (const TextRule& entry : textRules()) {
        // The first match wins, so «Target: … Amount: 1250» falls to drawingToolStatistics before
        // targetOrder.
        if (entry.expression->matchesAnywhere(upper)) return entry.rule;
    }
    return std::nullopt;
}

}  // namespace halvex::tradingview
