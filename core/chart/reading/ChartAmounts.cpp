/*
 * Reads chart amounts: unsignedNumber normalises the text and strips currency, spaces and one
 * leading sign, lastSeparator finds the separator that decides the convention, and parsedDecimal
 * converts the rebuilt ASCII text with from_chars. hasDecimalFraction shares that stripping and
 * the three-digit rule, so it agrees with parseAmount on which tails are thousands groups.
 */
#include "core/chart/reading/ChartAmounts.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/chart/reading/TextCharacters.h"
#include "core/chart/reading/TextPattern.h"
#include "core/support/UTF8.h"

namespace halvex {

namespace {

using TextCharacters::codePoints;
using TextCharacters::isNumeric;

bool isSeparator(char32_t c) { return c == U'.' || c == U','; }

void removeAll(std::u32string& text, std::u32string_view piece) {
    // Searching resumes where the piece was erased, so a piece that closes up from the text on
    // both sides is caught too.
    for (std::size_t at = text.find(piece); at != std::u32string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
}

// The number part of an amount: normalised, currency symbols and spaces removed, the sign taken off.
struct UnsignedNumber {
    std::u32string digits;
    double sign = 1;
};

UnsignedNumber unsignedNumber(const std::string& text) {
    UnsignedNumber number;
    std::u32string& body = number.digits;
    body = codePoints(normalizedText(text));
    // Removed before the lone symbols, so «US$5» leaves no stray letters that would refuse it.
    removeAll(body, U"US$");
    std::erase_if(body, [](char32_t c) { return c == U'$' || c == U'€' || c == U'£' || c == U' '; });
    for (char32_t& c : body) {
        if (c == U'\u2212') c = U'-';
    }
    // Only one leading sign is taken; «--5» keeps a minus and is refused later as non-numeric.
    if (!body.empty() && body.front() == U'-') {
        number.sign = -1;
        body.erase(0, 1);
    } else if (!body.empty() && body.front() == U'+') {
        body.erase(0, 1);
    }
    return number;
}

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
        // from_chars reads ASCII only; any wider code point makes the result absent.
        if (c >= 0x80) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    double value = 0;
    const char* end = ascii.data() + ascii.size();
    // The fixed format refuses an exponent, so «1e5» stops early and is absent.
    const auto [stop, error] = std::from_chars(ascii.data(), end, value, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

const TextPattern& bareNumberExpression() {
    static const TextPattern pattern(R"re(^[0-9][0-9.,]*$)re");
    return pattern;
}

const TextPattern& whiteSpaceRun() {
    static const TextPattern pattern(R"re(\s+)re");
    return pattern;
}

}  // namespace

std::string normalizedText(const std::string& text) {
    std::u32string points = codePoints(text);
    for (char32_t& c : points) {
        // Example: a minus sign, a no-break space and a plain space in «−12  pts» become «-12
        // pts».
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

std::optional<double> parseAmount(const std::string& text) {
    const UnsignedNumber number = unsignedNumber(text);
    const std::u32string& body = number.digits;
    // A text of only currency and spaces, such as «$», is absent.
    if (body.empty()) return std::nullopt;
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
        // Traced: «1.234,56» splits at the comma into head 1234 and tail 56, giving 1234.56;
        // «1,234» has tail 234 and gives 1234; «12,5» gives 12.5.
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

bool hasDecimalFraction(const std::string& text) {
    const UnsignedNumber number = unsignedNumber(text);
    const std::size_t separator = lastSeparator(number.digits);
    if (separator == std::u32string::npos) return false;
    const std::u32string_view tail = std::u32string_view(number.digits).substr(separator + 1);
    if (tail.empty() || !allNumeric(tail)) return false;
    // «12.50» is true, «1,234» false, «12.» false with its empty tail.
    return tail.size() != 3;
}

// Matches the text as given, which must start with a digit; a sign or a space makes it false.
bool isBareNumber(const std::string& text) { return bareNumberExpression().matchesAnywhere(text); }

}  // namespace halvex
