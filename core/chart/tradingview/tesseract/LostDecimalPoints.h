#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/media/GreyImage.h"
#include "core/media/PixelRect.h"

namespace halvex::tesseract {

// One character the engine read, with its box in the line image and whether a word ends after it.
struct ReadGlyph {
    std::string text;
    PixelRect box;
    bool endsWord = false;

    bool operator==(const ReadGlyph&) const = default;
};

// Restores decimal points the engine dropped. In small, tightly set UI text the point of "1.35" or
// "202.00" is a dot of one or two source pixels that the engine often reads past, which turns a
// price or an amount into a different number. A point is put back where the line image shows a
// lone dot on the digits' baseline, between two digits the engine read, in a number that has no
// point yet. `image` is the line as the engine saw it (dark ink on white); `glyphs` are in reading
// order. Returns the line's text (words joined by one space) with the points restored, or nothing
// when no point was missing.
namespace LostDecimalPoints {

std::optional<std::string> restored(const GreyImage& image, const std::vector<ReadGlyph>& glyphs);

}  // namespace LostDecimalPoints

}  // namespace halvex::tesseract
