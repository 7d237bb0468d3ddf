#pragma once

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
};

// The line's text as the engine would give it: the glyphs in reading order, words joined by one space.
std::string textOf(const std::vector<ReadGlyph>& glyphs);

}  // namespace halvex::tesseract
