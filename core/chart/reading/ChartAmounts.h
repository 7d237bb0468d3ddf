#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace halvex {

// The lexical layer every chart text reader shares: text normalisation and the amount parser. Pure,
// callable from any thread.

// Label and text snippets are cut to this many characters.
inline constexpr std::size_t snippetLimit = 160;

// Dashes and the full-width plus become ASCII, the various spaces one plain space, runs of white
// space one space; trimmed at both ends.
std::string normalizedText(const std::string& text);

// An amount in either decimal convention: «1,234» and «1.234» read 1234, «1.234,56» and
// «1,234.56» read 1234.56, «12,5» reads 12.5 (three digits after the last separator make it a
// thousands separator). Currency symbols and spaces are ignored; absent when anything else is
// present or the number is not finite.
std::optional<double> parseAmount(const std::string& text);

// Whether the number is written with a decimal part (the tail after the last separator is numeric
// and not a three-digit thousands group).
bool hasDecimalFraction(const std::string& text);

// Whether the normalised text is a bare number ("4512.25", "1,000"): a tick label or a quantity.
bool isBareNumber(const std::string& text);

}  // namespace halvex
