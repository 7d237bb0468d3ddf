#pragma once

#include <string>
#include <string_view>

namespace halvex {

// UTF-8 checks built on ICU's decoder, so every module reads text the same way. Pure functions;
// safe from any thread.

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool halvexIsValidUTF8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD, one per maximal subpart (so a
// truncated three-byte sequence becomes a single U+FFFD).
std::string halvexRepairedUTF8(std::string_view bytes);

// `text` without Unicode white space at either end: the White_Space property, so spaces of every
// width, NBSP and line breaks (LF, CR, NEL, U+2028, U+2029) all go. Ill-formed bytes are not
// white space and are kept as they are.
std::string halvexTrimmedText(std::string_view text);

// `text` upper-cased code point by code point (simple case mapping, so "ß" stays and the length
// in code points never changes); ill-formed bytes become U+FFFD first.
std::string halvexUppercased(std::string_view text);

}  // namespace halvex
