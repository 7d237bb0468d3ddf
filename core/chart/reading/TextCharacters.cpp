/*
 * Converts between UTF-8 and code points with ICU's macros, classifies code points by Unicode
 * category, and counts, cuts and upper-cases UTF-8 text. characterCount and prefix count lead
 * bytes in the raw string without decoding it, while upperCased goes through an ICU UnicodeString.
 */
#include "core/chart/reading/TextCharacters.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace halvex::TextCharacters {

std::u32string codePoints(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        // U8_NEXT yields a negative value for an ill-formed sequence, which is stored as U+FFFD;
        // it always advances index past at least one byte, so the loop ends.
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string utf8(const std::u32string& codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (const char32_t c : codePoints) {
        uint8_t buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        UBool failed = false;
        U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), failed);
        if (failed) {
            // A value U8_APPEND cannot encode, such as a surrogate or anything above U+10FFFF, is
            // written as the UTF-8 bytes of U+FFFD.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
        }
    }
    return out;
}

bool isNumeric(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }

std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char byte : text) {
        // Every byte that is not a UTF-8 continuation byte starts a character.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string prefix(const std::string& text, std::size_t limit) {
    std::size_t seen = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80) {
            // Cuts just before the lead byte of character limit+1. For example, prefix("héllo", 2)
            // meets 'l' at byte 3 with seen at 2 and returns "hé"; a limit of 0 gives an empty
            // string for any non-empty text.
            if (seen == limit) return text.substr(0, index);
            ++seen;
        }
    }
    return text;
}

std::string upperCased(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace halvex::TextCharacters
