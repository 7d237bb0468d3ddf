#include "core/chart/ocr/tesseract/LostNumberMarks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/chart/ocr/tesseract/LineInkBlobs.h"

namespace halvex::tesseract {

namespace {

bool inkAbove(const GreyImage& image, const PixelRect& box, std::int64_t top) {
    for (std::int64_t y = std::max<std::int64_t>(0, top); y < box.minY - 1; ++y) {
        const std::uint8_t* row = image.row(y);
        if (std::any_of(row + box.minX, row + box.maxX, [](std::uint8_t v) { return v < kLineInk; })) return true;
    }
    return false;
}

// Whether the number that glyph `at` belongs to (its digits, points and commas within one word)
// holds a decimal point already.
bool numberHasPoint(const std::vector<ReadGlyph>& glyphs, std::size_t at) {
    std::size_t first = at;
    while (first > 0 && glyphs[first - 1].isNumberPart() && !glyphs[first - 1].endsWord) --first;
    std::size_t last = at;
    while (last + 1 < glyphs.size() && glyphs[last + 1].isNumberPart() && !glyphs[last].endsWord) ++last;
    for (std::size_t i = first; i <= last; ++i) {
        if (glyphs[i].text == ".") return true;
    }
    return false;
}

// How many digits follow from glyph `at` within its word before a point, a comma or anything else.
std::size_t digitsFrom(const std::vector<ReadGlyph>& glyphs, std::size_t at) {
    std::size_t count = 0;
    for (std::size_t i = at; i < glyphs.size() && glyphs[i].isDigit(); ++i) {
        ++count;
        if (glyphs[i].endsWord) break;
    }
    return count;
}

}  // namespace

std::optional<std::string> LostNumberMarks::restored(const LineInk& ink, const std::vector<ReadGlyph>& glyphs) {
    const std::optional<DigitMetrics> digits = digitMetricsOf(glyphs);
    if (!digits) return std::nullopt;
    // Sizes below are fractions of the digits' own height, so they hold at any text size.
    const std::int64_t digitHeight = digits->height;
    const std::int64_t baseline = digits->baseline;
    if (digitHeight < 8) return std::nullopt;

    std::vector<char> markAfter(glyphs.size(), 0);
    for (const LineInkBlob& blob : ink.blobs) {
        const PixelRect& box = blob.box;
        const std::int64_t w = box.width();
        const std::int64_t h = box.height();
        char mark = 0;
        if (w * 14 >= digitHeight && h * 14 >= digitHeight && w * 4 <= digitHeight && h * 4 <= digitHeight && w <= 2 * h &&
            h <= 2 * w && blob.pixels * 2 >= w * h && std::abs(box.maxY - baseline) * 100 <= digitHeight * 15) {
            mark = '.';  // small, compact and roughly square, its foot on the baseline
        } else if (w * 3 <= digitHeight && w * 14 >= digitHeight && h * 100 >= digitHeight * 15 && h * 2 <= digitHeight &&
                   (box.minY - baseline) * 4 >= -digitHeight && (box.maxY - baseline) * 100 >= digitHeight * 8) {
            mark = ',';  // a narrow tick from the baseline down
        } else {
            continue;
        }
        // Nothing above it up to the digits' top: the foot of a glyph broken by thin rendering has
        // the rest of the glyph there.
        if (inkAbove(ink.image, box, baseline - digitHeight)) continue;
        // The engine's glyph boxes are loose and overlap their neighbours, so a box around the dot
        // says nothing unless it is a glyph other than a digit (a digit is one stroke and never
        // owns a detached dot): a point or a comma read there already.
        const std::int64_t centreX2 = box.minX + box.maxX;
        const std::int64_t centreY2 = box.minY + box.maxY;
        const bool readAlready = std::any_of(glyphs.begin(), glyphs.end(), [&](const ReadGlyph& glyph) {
            return !glyph.isDigit() && centreX2 >= 2 * glyph.box.minX && centreX2 <= 2 * glyph.box.maxX &&
                   centreY2 >= 2 * glyph.box.minY && centreY2 <= 2 * glyph.box.maxY;
        });
        if (readAlready) continue;
        // Between two neighbouring digits, by their centres.
        std::size_t left = glyphs.size();
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            if (glyphs[i].box.minX + glyphs[i].box.maxX <= centreX2) left = i;
        }
        if (left == glyphs.size() || left + 1 >= glyphs.size()) continue;
        const ReadGlyph& before = glyphs[left];
        const ReadGlyph& after = glyphs[left + 1];
        if (!before.isDigit() || !after.isDigit()) continue;
        if (after.box.minX - before.box.maxX > digitHeight) continue;
        if (mark == '.' && (numberHasPoint(glyphs, left) || numberHasPoint(glyphs, left + 1))) continue;
        // A grouping comma has exactly three digits after it before the next mark.
        if (mark == ',' && digitsFrom(glyphs, left + 1) != 3) continue;
        markAfter[left] = mark;
    }
    if (std::none_of(markAfter.begin(), markAfter.end(), [](char mark) { return mark != 0; })) return std::nullopt;

    std::string text;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        text += glyphs[i].text;
        if (markAfter[i] != 0) {
            text += markAfter[i];  // a word break the engine saw at the mark is the mark itself
        } else if (glyphs[i].endsWord && i + 1 < glyphs.size()) {
            text += ' ';
        }
    }
    return text;
}

}  // namespace halvex::tesseract
