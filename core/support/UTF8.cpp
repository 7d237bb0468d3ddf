#include "core/support/UTF8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>

namespace halvex {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// The code point at `position`, which moves past it; negative for an ill-formed sequence, which
// then covers its maximal subpart.
UChar32 nextCodePoint(std::string_view text, std::size_t& position) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    UChar32 c = 0;
    U8_NEXT(bytes, position, text.size(), c);
    return c;
}

}  // namespace

bool halvexIsValidUTF8(std::string_view bytes) {
    for (std::size_t position = 0; position < bytes.size();) {
        if (nextCodePoint(bytes, position) < 0) return false;
    }
    return true;
}

std::string halvexRepairedUTF8(std::string_view bytes) {
    std::string repaired;
    repaired.reserve(bytes.size());
    std::size_t copied = 0;
    for (std::size_t position = 0; position < bytes.size();) {
        const std::size_t start = position;
        if (nextCodePoint(bytes, position) >= 0) continue;
        repaired.append(bytes.substr(copied, start - copied));
        repaired.append(replacementCharacter);
        copied = position;
    }
    repaired.append(bytes.substr(copied));
    return repaired;
}

std::string halvexTrimmedText(std::string_view text) {
    // One forward pass: the kept range runs from the first to the end of the last code point that
    // is not white space.
    std::optional<std::size_t> begin;
    std::size_t end = 0;
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t start = position;
        const UChar32 c = nextCodePoint(text, position);
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        if (!begin) begin = start;
        end = position;
    }
    return begin ? std::string(text.substr(*begin, end - *begin)) : std::string();
}

std::string halvexUppercased(std::string_view text) {
    const std::string repaired = halvexRepairedUTF8(text);
    std::string out;
    out.reserve(repaired.size());
    for (std::size_t position = 0; position < repaired.size();) {
        const UChar32 upper = u_toupper(nextCodePoint(repaired, position));
        char bytes[U8_MAX_LENGTH];
        std::int32_t length = 0;
        UBool failed = false;
        U8_APPEND(bytes, length, U8_MAX_LENGTH, upper, failed);
        (void)failed;  // a valid code point always fits
        out.append(bytes, static_cast<std::size_t>(length));
    }
    return out;
}

}  // namespace halvex
