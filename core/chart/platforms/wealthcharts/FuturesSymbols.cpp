/*
 * Finds futures symbols in recognised text and picks the symbol of a chart pane. Text is
 * normalised and upper-cased, then split into words and into two- or three-word phrases. Each
 * piece is tried against three patterns: a root with a month code or continuation mark, a bare
 * root, and a root with a spaced expiry. A piece is kept only when its captured root is in the
 * contract table's root set. readSymbol runs this over every recognised text and the window title,
 * then prefers a top-left legend text whose symbol is confirmed elsewhere.
 */
#include "core/chart/platforms/wealthcharts/FuturesSymbols.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <string_view>

#include "core/chart/platforms/wealthcharts/FuturesContracts.h"
#include "core/chart/platforms/wealthcharts/WealthChartsTextRules.h"
#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/ChartChromeWords.h"
#include "core/chart/reading/TextPattern.h"
#include "core/support/UTF8.h"

namespace halvex::wealthcharts {

namespace {

const TextPattern& dottedFutures() {
    // The root group is lazy, so it captures the shortest root after which the rest still matches.
    // «MESZ4» tries M and ME first, which leave ESZ4 and SZ4 that do not fit, and takes MES;
    // «NQ1!» takes NQ. Only that one capture is checked against the table, and a longer root is
    // not retried.
    static const TextPattern pattern("^[/@]?([A-Z0-9]{1,4}?)(?:[0-9]!|[FGHJKMNQUVXZ][0-9]{1,4})$");
    return pattern;
}
const TextPattern& bareRoot() {
    // A whole word of two to four letters or digits, optionally led by / or @. «ESZ» matches here,
    // but ESZ is no known root.
    static const TextPattern pattern("^[/@]?([A-Z0-9]{2,4})$");
    return pattern;
}
const TextPattern& spacedFutures() {
    // A root, whitespace, then an expiry. The expiry is a month code with one or two digits, a
    // form like «12-24», or a month name with two digits, spaced or not.
    static const TextPattern pattern(
        "^[/@]?([A-Z0-9]{1,4})\\s+(?:[FGHJKMNQUVXZ][0-9]{1,2}|[0-9]{1,2}-[0-9]{2}|"
        "(?:JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC)\\s*[0-9]{2})$");
    return pattern;
}

std::string normalizedUpper(const std::string& text) {
    return halvexUppercased(normalizedText(text));
}

std::optional<std::string> rootOfNormalized(const std::string& text) {
    // Patterns are tried in this order, and one that reports itself unusable is skipped. An
    // unknown root from one pattern falls through to the next pattern, and the first known root
    // returned decides.
    for (const TextPattern* pattern : {&dottedFutures(), &bareRoot(), &spacedFutures()}) {
        if (!pattern->isUsable()) continue;
        const std::optional<TextMatch> match = pattern->firstMatch(text);
        if (!match) continue;
        const std::optional<std::string>& root = match->group(1);
        if (root && !root->empty() && knownRoots().count(*root) > 0) return root;
    }
    return std::nullopt;
}

// Splits at any of `separators` (UTF-8 sequences), dropping empty pieces.
std::vector<std::string> wordsOf(const std::string& text, const std::vector<std::string_view>& separators) {
    std::vector<std::string> words;
    std::string current;
    // Compares byte by byte, so a separator spelled with several UTF-8 bytes matches only as a
    // whole sequence. A run of separators produces no empty words.
    for (std::size_t i = 0; i < text.size();) {
        const auto separator = std::find_if(separators.begin(), separators.end(), [&](std::string_view s) {
            return text.compare(i, s.size(), s) == 0;
        });
        if (separator != separators.end()) {
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
            i += separator->size();
            continue;
        }
        current += text[i++];
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

const std::vector<std::string_view>& phraseSeparators() {
    // The separators are spaces, commas, middle dots, bullets, bars and brackets. A hyphen is not
    // among them, so «12-24» stays in one word.
    static const std::vector<std::string_view> separators{" ", ",", "\u00B7", "\u2022", "|", "(", ")", "[", "]"};
    return separators;
}

const std::vector<std::string_view>& wordSeparators() {
    static const std::vector<std::string_view> separators = [] {
        // Single words also split at a colon, which the phrase pass keeps inside its words.
        std::vector<std::string_view> out = phraseSeparators();
        out.emplace_back(":");
        return out;
    }();
    return separators;
}

std::string trimmedOf(const std::string& word, std::string_view characters) {
    // Strips any of `characters` from both ends. A word made only of them becomes empty, like the
    // «-» in «NQZ4 - 1 Min», and the size check in symbols then drops it.
    const std::size_t first = word.find_first_not_of(characters);
    if (first == std::string::npos) return {};
    const std::size_t last = word.find_last_not_of(characters);
    return word.substr(first, last - first + 1);
}

bool isNonSymbolWord(const std::string& word) {
    const auto& words = nonSymbolWords();
    return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

std::optional<std::string> futuresRoot(const std::string& symbol) { return rootOfNormalized(normalizedUpper(symbol)); }

std::vector<std::string> symbols(const std::string& text) {
    // Example «MNQ DEC24 · 5m»: upper-cased, it splits into MNQ, DEC24 and 5M. The phrase MNQ
    // DEC24 fits the spaced pattern with root MNQ, then the word pass adds MNQ, while DEC24 and 5M
    // name no known root. The add helper keeps only the first occurrence, so «NQZ4 NQZ4» yields
    // one symbol.
    const std::string normalized = normalizedUpper(text);
    std::vector<std::string> found;
    if (normalized.empty()) return found;
    const auto add = [&](const std::string& symbol) {
        if (std::find(found.begin(), found.end(), symbol) == found.end()) found.push_back(symbol);
    };
    // The phrase pass relies on the spaced pattern itself, so it is skipped when that pattern is
    // unusable.
    if (spacedFutures().isUsable()) {
        const std::vector<std::string> words = wordsOf(normalized, phraseSeparators());
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Each word starts phrases of two and of three words, joined by single spaces whatever
            // separator stood between them. A phrase is kept only when the spaced pattern matches
            // it whole and its root is known.
            for (std::size_t length = 2; length <= 3 && i + length <= words.size(); ++length) {
                std::string phrase = words[i];
                for (std::size_t k = i + 1; k < i + length; ++k) phrase += " " + words[k];
                if (spacedFutures().firstMatch(phrase) && rootOfNormalized(phrase)) add(phrase);
            }
        }
    }
    for (const std::string& word : wordsOf(normalized, wordSeparators())) {
        const std::string trimmed = trimmedOf(word, ".-");
        // Pieces shorter than two characters, words in nonSymbolWords and texts isWatermark
        // accepts are skipped before any parsing.
        if (trimmed.size() < 2 || isNonSymbolWord(trimmed) || isWatermark(trimmed)) continue;
        if (rootOfNormalized(trimmed)) add(trimmed);
    }
    return found;
}

std::optional<std::string> readSymbol(const std::vector<ChartOCRCandidate>& candidates,
                                      const std::optional<std::string>& windowTitle) {
    // The title's symbols are only looked up, never counted.
    const std::vector<std::string> titleSymbols = windowTitle ? symbols(*windowTitle) : std::vector<std::string>{};
    std::map<std::string, int> counts;
    std::vector<std::vector<std::string>> symbolsByCandidate;
    symbolsByCandidate.reserve(candidates.size());
    for (const ChartOCRCandidate& candidate : candidates) {
        // symbols() drops repeats within one text, so a symbol counts once per candidate. A count
        // above one therefore means two different texts name it.
        symbolsByCandidate.push_back(symbols(candidate.text));
        for (const std::string& symbol : symbolsByCandidate.back()) ++counts[symbol];
    }
    std::vector<std::size_t> legend;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The legend corner is y of at least 0.85 (the top, with y growing upward) and x of at
        // most 0.4.
        if (candidates[i].y >= 0.85 && candidates[i].x <= 0.4) legend.push_back(i);
    }
    // Leftmost first. Texts whose x agree within 1e-6 go top first, and stable sorting keeps input
    // order beyond that. With «GCG5» at x 0.3 and «CLF5» at x 0.01, CLF5 is examined first.
    std::stable_sort(legend.begin(), legend.end(), [&](std::size_t a, std::size_t b) {
        if (std::abs(candidates[a].x - candidates[b].x) > 1e-6) return candidates[a].x < candidates[b].x;
        return candidates[a].y > candidates[b].y;
    });
    for (const std::size_t index : legend) {
        for (const std::string& symbol : symbolsByCandidate[index]) {
            const bool inTitle = std::find(titleSymbols.begin(), titleSymbols.end(), symbol) != titleSymbols.end();
            // Within a legend text, symbols are tried in their found order, phrases before words.
            // The first one confirmed by a second text or by the title wins.
            if (counts[symbol] > 1 || inTitle) return symbol;
        }
    }
    // No legend symbol was confirmed, so the title's first symbol is used even when the legend
    // named another. A legend naming MNQZ4 once, with the title «ESZ4 - …», gives ESZ4.
    if (!titleSymbols.empty()) return titleSymbols.front();
    return std::nullopt;
}

}  // namespace halvex::wealthcharts
