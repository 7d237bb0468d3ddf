#include "core/chart/reading/ChartTextConfusions.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/chart/reading/TextPattern.h"

namespace halvex::ChartTextConfusions {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLetter(char c) { return isLower(c) || isUpper(c); }
bool isLetterO(char c) { return c == 'O' || c == 'o'; }
bool partOfNumber(char c) { return isDigit(c) || isLetterO(c) || c == '.' || c == ','; }

// Letters the engine swaps for one another in small sans-serif text: thin upright strokes, and
// small round bowls.
constexpr std::array<std::string_view, 2> kLookAlikes{"iltjf", "oaec"};

bool lookAlike(char a, char b) {
    return std::any_of(kLookAlikes.begin(), kLookAlikes.end(), [&](std::string_view group) {
        return group.find(a) != std::string_view::npos && group.find(b) != std::string_view::npos;
    });
}

// Whether `read` is `unit` with one stroke letter too many or one letter swapped for a look-alike.
bool oneConfusionFrom(std::string_view read, std::string_view unit) {
    if (read.size() == unit.size()) {
        int differences = 0;
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (read[i] == unit[i]) continue;
            if (!lookAlike(read[i], unit[i])) return false;
            ++differences;
        }
        return differences == 1;
    }
    if (read.size() != unit.size() + 1) return false;
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (std::string_view("ilj").find(read[i]) == std::string_view::npos) continue;
        if (read.substr(0, i) == unit.substr(0, i) && read.substr(i + 1) == unit.substr(i)) return true;
    }
    return false;
}

}  // namespace

std::string zerosInNumbers(const std::string& line) {
    std::string text = line;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (!partOfNumber(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && partOfNumber(text[end])) ++end;
        std::size_t first = i;
        std::size_t last = end;
        // An «O» that continues a word is a letter («Co2»), as is one that starts a word before a
        // lower-case letter («10oz»).
        while (first < last && isLetterO(text[first]) && first > 0 && isLetter(text[first - 1])) ++first;
        while (last > first && isLetterO(text[last - 1]) && last < n && isLower(text[last])) --last;
        // A lone leading «O» before a price's digits is the legend's open («O20885.50»): a number
        // never starts with a zero followed by another digit.
        if (first + 1 < last && isLetterO(text[first]) && isDigit(text[first + 1])) {
            const std::string_view rest(text.data() + first + 1, last - first - 1);
            if (std::count_if(rest.begin(), rest.end(), isDigit) >= 3 && std::none_of(rest.begin(), rest.end(), isLetterO)) {
                ++first;
            }
        }
        const std::string_view number(text.data() + first, last - first);
        if (std::any_of(number.begin(), number.end(), isDigit)) {
            for (std::size_t k = first; k < last; ++k) {
                if (isLetterO(text[k])) text[k] = '0';
            }
        }
        i = end;
    }
    return text;
}

std::string pointsAfterLeadingZeros(const std::string& line) {
    // A number never starts with a zero followed by another digit: «01» or «025» standing alone is
    // «0.1» or «0.25» with its point lost. Only whole words count, so a time («09:30») or a date
    // («01/12») keeps its zero.
    std::string text;
    std::size_t i = 0;
    while (i < line.size()) {
        const bool wordStart = i == 0 || std::string_view(" +-|").find(line[i - 1]) != std::string_view::npos;
        if (wordStart && line[i] == '0' && i + 1 < line.size() && isDigit(line[i + 1])) {
            std::size_t end = i + 1;
            while (end < line.size() && isDigit(line[end])) ++end;
            if (end == line.size() || line[end] == ' ') {
                text += "0.";
                text.append(line, i + 1, end - i - 1);
                i = end;
                continue;
            }
        }
        text += line[i++];
    }
    return text;
}

std::string unitWordsAfterAmounts(const std::string& line) {
    static constexpr std::array<std::string_view, 4> kUnits{"points", "pts", "ticks", "pips"};
    std::string text = line;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isLower(text[i]) || (i > 0 && isLetter(text[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isLower(text[end])) ++end;
        const bool followsAmount = [&] {
            std::size_t before = i;
            while (before > 0 && text[before - 1] == ' ') --before;
            return before > 0 && isDigit(text[before - 1]);
        }();
        if (followsAmount && (end == text.size() || !isLetter(text[end]))) {
            const std::string_view read(text.data() + i, end - i);
            const bool known = std::find(kUnits.begin(), kUnits.end(), read) != kUnits.end();
            std::vector<std::string_view> near;
            for (std::string_view unit : kUnits) {
                if (!known && oneConfusionFrom(read, unit)) near.push_back(unit);
            }
            // Two units equally near («pits»: «pts» or «pips»?) leave the word as read.
            if (near.size() == 1) {
                text.replace(i, end - i, near.front());
                end = i + near.front().size();
            }
        }
        i = end;
    }
    return text;
}

std::string signsReadTwice(const std::string& line) {
    // One minus before an amount read as two dashes («-—2,060.00»).
    static const TextPattern doubled("[\\-\u2212\u2013\u2014](?:\\s*[\\-\u2212\u2013\u2014])+(?=\\s*[0-9$\u20AC\u00A3])");
    return doubled.replacingMatches(line, "-");
}

std::string futuresMonthDigits(const std::string& line) {
    // A futures symbol is a root, a month code and the year's digit. The engine splits a tightly
    // set «5» after the month letter into «S5», or reads it as «§» (never part of a symbol).
    static const TextPattern month("(?<![A-Za-z0-9])(/?[A-Z]{1,5}[FGHJKMNQUVXZ])(?:S5|\u00A7)(?![A-Za-z0-9])");
    return month.replacingMatches(line, [](const TextMatch& match) { return *match.group(1) + "5"; });
}

std::string symbolLetterCase(const std::string& line) {
    // A bold month code read as two letters, one of each case («ESzZ4»).
    static const TextPattern doubledMonth("(?<![A-Za-z0-9])([A-Z]{1,5})([uvxz])([UVXZ])([0-9])(?![A-Za-z0-9])");
    const std::string undoubled = doubledMonth.replacingMatches(line, [](const TextMatch& match) {
        const std::string& lower = *match.group(2);
        const std::string& upper = *match.group(3);
        if (lower.front() - 'a' + 'A' != upper.front()) return *match.group(1) + lower + upper + *match.group(4);
        return *match.group(1) + upper + *match.group(4);
    });
    // The month code of a futures symbol read in lower case where both cases look alike («NQz4»).
    static const TextPattern lowerMonth("(?<![A-Za-z0-9])([A-Z]{1,5})([uvxz])([0-9])(?![A-Za-z0-9])");
    std::string text = lowerMonth.replacingMatches(undoubled, [](const TextMatch& match) {
        return *match.group(1) + static_cast<char>(match.group(2)->front() - 'a' + 'A') + *match.group(3);
    });
    // The «1» of a continuous contract («NQ1!») read as a thin letter.
    static const TextPattern continuous("(?<=[A-Z])[il|]!");
    text = continuous.replacingMatches(text, "1!");
    // A word of capitals with a few letters in lower case whose two cases look alike («sOLusD»).
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isLetter(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isLetter(text[end])) ++end;
        const std::string_view word(text.data() + i, end - i);
        const auto capitals = std::count_if(word.begin(), word.end(), isUpper);
        const bool alikeOnly = std::all_of(word.begin(), word.end(), [](char c) {
            return isUpper(c) || std::string_view("cosuvwxz").find(c) != std::string_view::npos;
        });
        // A lone trailing «x» is the close cross read onto a word («USDx»), not part of it.
        const bool crossOnly = capitals == static_cast<std::ptrdiff_t>(word.size()) - 1 && word.back() == 'x';
        if (word.size() >= 4 && capitals >= 2 && capitals < static_cast<std::ptrdiff_t>(word.size()) && alikeOnly &&
            !crossOnly) {
            for (std::size_t k = i; k < end; ++k) {
                if (isLower(text[k])) text[k] = static_cast<char>(text[k] - 'a' + 'A');
            }
        }
        i = end;
    }
    return text;
}

std::string repaired(const std::string& line) {
    return symbolLetterCase(futuresMonthDigits(signsReadTwice(unitWordsAfterAmounts(pointsAfterLeadingZeros(zerosInNumbers(line))))));
}

}  // namespace halvex::ChartTextConfusions
