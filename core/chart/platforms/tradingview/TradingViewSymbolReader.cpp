/*
 * Reads the instrument symbol of one chart pane from its OCR candidates in three passes, each
 * tried only when the one before finds nothing. The first pass looks for a watermark text of a
 * symbol, a comma and an interval. The second looks for a whole-text symbol in the top-left legend
 * corner. The third picks the symbol-like legend token seen most often. Every text is passed
 * through normalizedText first, and looksLikeSymbol gates all three passes. Positions are pane
 * fractions with y growing upward, and x values within coordinateTolerance count as one column.
 */
#include "core/chart/platforms/tradingview/TradingViewSymbolReader.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"
#include "core/chart/reading/TextCharacters.h"
#include "core/chart/reading/TextPattern.h"

namespace halvex::tradingview {

namespace {

// Used both for the column tie in leftThenUpper and for the firstX comparison of the tally pass.
constexpr double coordinateTolerance = 1e-6;
// The legend sits in the top-left corner of the pane (y grows upward).
constexpr double legendMinY = 0.85;
constexpr double legendMaxX = 0.4;

const TextPattern& symbolExpression() {
    // Anchored at both ends, so the whole text must have this shape: «ES Z4» and «ESZ4.» fail even
    // under matchesAnywhere.
    static const TextPattern pattern(R"re(^[A-Z][A-Z0-9]{1,11}(?:!|[.\-][A-Z0-9]{1,6})?$)re");
    return pattern;
}

// A symbol, a comma and the interval, as the large chart watermark shows them.
const TextPattern& watermarkExpression() {
    // Group 1 captures the symbol alone, so «ESZ4, 5m» yields «ESZ4».
    static const TextPattern pattern(
        R"re(^([A-Z][A-Z0-9]{1,11}(?:!|[.\-][A-Z0-9]{1,6})?)\s*,\s*[0-9]{1,4}\s*[A-Za-z]{1,6}$)re");
    return pattern;
}

// Consecutive separators produce no empty tokens, because flush drops empty pieces.
bool isTokenSeparator(char32_t c) {
    switch (c) {
        case U' ':
        case U'\t':
        case U'\u2022':
        case U'\u00B7':
        case U'|':
        case U'/':
        case U',':
        case U'(':
        case U')':
        case U'[':
        case U']': return true;
        default: return false;
    }
}

// Trimmed only from the ends of a token, so «(MESZ4):» gives «MESZ4» while «BRK-B» keeps its inner
// dash.
bool isTokenTrim(char32_t c) { return c == U'.' || c == U':' || c == U'-' || c == U'\u2022'; }

// For example, «ESZ4 · 15 · CME» splits into ESZ4, 15 and CME.
std::vector<std::string> legendTokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::u32string current;
    const auto flush = [&] {
        std::size_t begin = 0;
        std::size_t end = current.size();
        while (begin < end && isTokenTrim(current[begin])) ++begin;
        while (end > begin && isTokenTrim(current[end - 1])) --end;
        if (end > begin) tokens.push_back(TextCharacters::utf8(current.substr(begin, end - begin)));
        current.clear();
    };
    for (const char32_t c : TextCharacters::codePoints(text)) {
        if (isTokenSeparator(c)) {
            flush();
        } else {
            current.push_back(c);
        }
    }
    // Emits the last piece, which no separator follows.
    flush();
    return tokens;
}

// Left first; on the same column the upper one first.
bool leftThenUpper(const ChartOCRCandidate& a, const ChartOCRCandidate& b) {
    if (std::fabs(a.x - b.x) <= coordinateTolerance) return a.y > b.y;
    return a.x < b.x;
}

}  // namespace

bool looksLikeSymbol(const std::string& text) {
    const std::u32string points = TextCharacters::codePoints(text);
    // The limit counts code points, not bytes.
    if (points.size() < 3 || points.size() > 14) return false;
    const auto& words = nonSymbolWords();
    if (std::find(words.begin(), words.end(), text) != words.end()) return false;
    // Rejects shapes the pattern would accept, such as «X123», which has only one letter.
    if (std::count_if(points.begin(), points.end(), TextCharacters::isLetter) < 2) return false;
    return symbolExpression().matchesAnywhere(text);
}

std::optional<std::string> readSymbol(const std::vector<ChartOCRCandidate>& candidates) {
    for (const ChartOCRCandidate& candidate : candidates) {
        // Takes the first candidate in recognition order, at any position, whose captured symbol
        // passes; «USD, 5m» fails the check, so a later «ESZ4, 5m» wins.
        const auto match = watermarkExpression().firstMatch(normalizedText(candidate.text));
        if (match && match->group(1) && looksLikeSymbol(*match->group(1))) return *match->group(1);
    }

    std::vector<const ChartOCRCandidate*> legend;
    for (const ChartOCRCandidate& candidate : candidates) {
        // Both bounds are inclusive.
        if (candidate.y >= legendMinY && candidate.x <= legendMaxX) legend.push_back(&candidate);
    }

    const ChartOCRCandidate* wholeText = nullptr;
    std::string wholeSymbol;
    for (const ChartOCRCandidate* candidate : legend) {
        std::string text = normalizedText(candidate->text);
        if (!looksLikeSymbol(text)) continue;
        if (wholeText == nullptr || leftThenUpper(*candidate, *wholeText)) {
            wholeText = candidate;
            wholeSymbol = std::move(text);
        }
    }
    if (wholeText != nullptr) return wholeSymbol;

    // A stable sort by x makes each token's firstX come from its leftmost candidate; candidates
    // with equal x keep their recognition order.
    std::stable_sort(legend.begin(), legend.end(),
                     [](const ChartOCRCandidate* a, const ChartOCRCandidate* b) { return a->x < b->x; });
    struct Tally {
        int count = 0;
        double firstX = 0;
    };
    std::map<std::string, Tally> tallies;  // ordered, so equal counts and columns fall to the alphabet
    for (const ChartOCRCandidate* candidate : legend) {
        for (const std::string& token : legendTokens(normalizedText(candidate->text))) {
            if (!looksLikeSymbol(token)) continue;
            // try_emplace sets firstX only on the first sighting; every later occurrence, even
            // within the same candidate, just adds to count.
            tallies.try_emplace(token, Tally{0, candidate->x}).first->second.count += 1;
        }
    }
    const std::string* best = nullptr;
    Tally bestTally;
    for (const auto& [token, tally] : tallies) {
        // A higher count wins. At an equal count, only an x further left by more than the
        // tolerance wins; otherwise the token met first in the ordered map stays, which is the
        // alphabetically first. So «GCZ4 / CLZ4» gives CLZ4.
        const bool better = best == nullptr || tally.count > bestTally.count ||
                            (tally.count == bestTally.count && tally.firstX < bestTally.firstX - coordinateTolerance);
        if (better) {
            best = &token;
            bestTally = tally;
        }
    }
    // No legend token passed looksLikeSymbol.
    if (best == nullptr) return std::nullopt;
    return *best;
}

}  // namespace halvex::tradingview
