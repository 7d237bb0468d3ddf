#include "core/chart/ocr/tesseract/LostSigns.h"

#include <algorithm>
#include <cstdint>

#include "core/chart/ocr/tesseract/LineInkBlobs.h"

namespace halvex::tesseract {

namespace {

bool isSign(const ReadGlyph& glyph) {
    return glyph.text == "+" || glyph.text == "-" || glyph.text == "\u2212" || glyph.text == "\u2013" || glyph.text == "\u2014";
}

bool isCurrency(const ReadGlyph& glyph) {
    return glyph.text == "$" || glyph.text == "\u20AC" || glyph.text == "\u00A3" || glyph.text == "\u00A5";
}

bool isLetterOrDigit(const ReadGlyph& glyph) {
    return glyph.text.size() == 1 && ((glyph.text[0] >= '0' && glyph.text[0] <= '9') || (glyph.text[0] >= 'A' && glyph.text[0] <= 'Z') ||
                                      (glyph.text[0] >= 'a' && glyph.text[0] <= 'z'));
}

// The digits' band, top to baseline; a sign is measured against its height.
struct DigitBand {
    std::int64_t top = 0;
    std::int64_t baseline = 0;
    std::int64_t height() const { return baseline - top; }
};

std::int64_t centreX(const PixelRect& box) { return (box.minX + box.maxX) / 2; }

std::int64_t inkAcross(const GreyImage& image, const PixelRect& box, std::int64_t y) {
    const std::uint8_t* row = image.row(y);
    return std::count_if(row + box.minX, row + box.maxX, [](std::uint8_t v) { return v < kLineInk; });
}

std::int64_t inkDown(const GreyImage& image, const PixelRect& box, std::int64_t x) {
    std::int64_t count = 0;
    for (std::int64_t y = box.minY; y < box.maxY; ++y) count += image.row(y)[x] < kLineInk ? 1 : 0;
    return count;
}

// The sign a blob draws, or 0. Sizes are fractions of the digits' height, so they hold at any text size.
char signDrawnBy(const GreyImage& image, const LineInkBlob& blob, const DigitBand& band) {
    const PixelRect& box = blob.box;
    const std::int64_t w = box.width();
    const std::int64_t h = box.height();
    const std::int64_t dh = band.height();
    // Below the digits' top and centred between their middle height and their baseline: some faces
    // centre the signs on the lower-case letters.
    if ((box.minY - band.top) * 100 < dh * 15) return 0;
    const std::int64_t middle2 = box.minY + box.maxY - 2 * band.top;
    if (middle2 * 100 < dh * 2 * 30 || middle2 * 100 > dh * 2 * 75) return 0;
    // A minus: a flat bar, clear of the baseline (an underscore is not).
    if (h * 100 <= dh * 22 && w * 4 >= dh && w >= 2 * h) return (band.baseline - box.maxY) * 100 >= dh * 10 ? '-' : 0;
    // A plus: a square cross, its middle row and column inked through, the rest empty. Its lower arm
    // may reach the baseline.
    if (w * 10 < dh * 3 || h * 10 < dh * 3 || w * 10 > dh * 9 || h * 10 > dh * 9) return 0;
    if (w * 10 < h * 7 || h * 10 < w * 7 || blob.pixels * 100 > w * h * 65) return 0;
    const std::int64_t midY = (box.minY + box.maxY) / 2;
    const std::int64_t midX = (box.minX + box.maxX) / 2;
    std::int64_t across = 0;
    std::int64_t down = 0;
    for (std::int64_t d = -1; d <= 1; ++d) {
        if (midY + d >= box.minY && midY + d < box.maxY) across = std::max(across, inkAcross(image, box, midY + d));
        if (midX + d >= box.minX && midX + d < box.maxX) down = std::max(down, inkDown(image, box, midX + d));
    }
    if (across * 10 < w * 8 || down * 10 < h * 8) return 0;
    return '+';
}

bool contains(const PixelRect& box, std::int64_t x) { return x >= box.minX && x <= box.maxX; }

}  // namespace

std::optional<std::vector<ReadGlyph>> LostSigns::restored(const LineInk& ink, const std::vector<ReadGlyph>& glyphs) {
    const std::optional<DigitMetrics> digits = digitMetricsOf(glyphs);
    if (!digits) return std::nullopt;
    const DigitBand band{digits->top, digits->baseline};
    const std::int64_t dh = band.height();
    if (dh < 8) return std::nullopt;

    const std::vector<LineInkBlob>& blobs = ink.blobs;
    auto fullHeight = [&](const LineInkBlob& blob) {
        return (blob.box.minY - band.top) * 4 <= dh && (band.baseline - blob.box.maxY) * 100 <= dh * 15;
    };

    std::vector<ReadGlyph> result = glyphs;
    bool changed = false;
    for (std::size_t i = 0; i < result.size(); ++i) {
        const ReadGlyph& first = result[i];
        if (!first.isDigit()) continue;
        const bool startsNumber = i == 0 || result[i - 1].endsWord || !result[i - 1].isNumberPart();
        // A currency prefix carries the sign before it («+$8,950.00»), and its strokes are no sign.
        if (!startsNumber || (i > 0 && (isSign(result[i - 1]) || isCurrency(result[i - 1])))) continue;
        // An amount: a point or a comma within the number.
        std::size_t end = i;
        while (end + 1 < result.size() && result[end + 1].isNumberPart() && !result[end].endsWord) ++end;
        const bool amount = std::any_of(result.begin() + static_cast<std::ptrdiff_t>(i), result.begin() + static_cast<std::ptrdiff_t>(end) + 1,
                                        [](const ReadGlyph& glyph) { return glyph.text == "." || glyph.text == ","; });
        if (!amount) continue;

        // The first digit's ink: the leftmost full-height blob from the glyph's box on.
        const LineInkBlob* digit = nullptr;
        for (const LineInkBlob& blob : blobs) {
            if (!fullHeight(blob) || centreX(blob.box) < first.box.minX || centreX(blob.box) > first.box.maxX + dh) continue;
            if (!digit || blob.box.minX < digit->box.minX) digit = &blob;
        }
        if (!digit) continue;
        // The sign's ink: the nearest blob left of the digit, close to it.
        const LineInkBlob* sign = nullptr;
        for (const LineInkBlob& blob : blobs) {
            if (blob.box.maxX > digit->box.minX + 1 || (digit->box.minX - blob.box.maxX) * 10 > dh * 8) continue;
            if (!sign || blob.box.maxX > sign->box.maxX) sign = &blob;
        }
        if (!sign) continue;
        const char drawn = signDrawnBy(ink.image, *sign, band);
        if (drawn == 0) continue;

        const std::int64_t signX = centreX(sign->box);
        ReadGlyph restoredSign{std::string(1, drawn), sign->box, false};
        if (contains(first.box, signX) && !contains(first.box, centreX(digit->box))) {
            // The engine read the sign itself as this digit («+772.00» as «4772.00»).
            result[i].text = restoredSign.text;
        } else if (i > 0 && !isLetterOrDigit(result[i - 1]) && contains(result[i - 1].box, signX)) {
            // Read as punctuation («“1.75» for «−1.75»).
            result[i - 1].text = restoredSign.text;
            result[i - 1].endsWord = false;
        } else if (std::none_of(result.begin(), result.end(), [&](const ReadGlyph& glyph) {
                       return &glyph != &first && (isLetterOrDigit(glyph) || isCurrency(glyph)) && contains(glyph.box, signX);
                   })) {
            // Swallowed into the digit's box, or not read at all.
            result.insert(result.begin() + static_cast<std::ptrdiff_t>(i), restoredSign);
            ++i;
        } else {
            continue;  // the stroke belongs to a glyph read as something else
        }
        changed = true;
    }
    if (!changed) return std::nullopt;
    return result;
}

}  // namespace halvex::tesseract
