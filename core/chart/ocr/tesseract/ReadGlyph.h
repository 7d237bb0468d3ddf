#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/media/PixelRect.h"

namespace halvex::tesseract {

// One character the engine read, with its box in the line image and whether a word ends after it.
struct ReadGlyph {
    std::string text;
    PixelRect box;
    bool endsWord = false;

    bool operator==(const ReadGlyph&) const = default;

    bool isDigit() const { return text.size() == 1 && text[0] >= '0' && text[0] <= '9'; }
    // A digit, a point or a comma: what a number is written with.
    bool isNumberPart() const { return isDigit() || text == "." || text == ","; }
};

// Where the line's digits stand, by the medians of the engine's digit boxes (robust to the odd
// loose box): their top, their baseline and a digit's height.
struct DigitMetrics {
    std::int64_t top = 0;
    std::int64_t baseline = 0;
    std::int64_t height = 0;
};

// Nothing when the line holds fewer than two digits.
std::optional<DigitMetrics> digitMetricsOf(const std::vector<ReadGlyph>& glyphs);

// The line's text as the engine would give it: the glyphs in reading order, words joined by one space.
std::string textOf(const std::vector<ReadGlyph>& glyphs);

}  // namespace halvex::tesseract
