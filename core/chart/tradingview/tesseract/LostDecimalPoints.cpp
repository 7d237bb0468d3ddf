#include "core/chart/tradingview/tesseract/LostDecimalPoints.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace halvex::tesseract {

namespace {

constexpr std::uint8_t kInk = 128;  // the engine's line images are normalised: ink is dark

bool isDigit(const ReadGlyph& glyph) { return glyph.text.size() == 1 && glyph.text[0] >= '0' && glyph.text[0] <= '9'; }

struct Blob {
    PixelRect box;
    std::int64_t pixels = 0;
};

using PixOwner = std::unique_ptr<PIX, decltype([](PIX* pix) { pixDestroy(&pix); })>;
using PixaOwner = std::unique_ptr<PIXA, decltype([](PIXA* pixa) { pixaDestroy(&pixa); })>;
using BoxaOwner = std::unique_ptr<BOXA, decltype([](BOXA* boxa) { boxaDestroy(&boxa); })>;

// Connected ink blobs (8-neighbourhood) of the line image, with their ink counts.
std::vector<Blob> inkBlobs(const GreyImage& image) {
    std::vector<Blob> blobs;
    PixOwner grey(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 8));
    if (!grey) return blobs;
    l_uint32* data = pixGetData(grey.get());
    const l_int32 wordsPerLine = pixGetWpl(grey.get());
    for (std::int64_t y = 0; y < image.height; ++y) {
        l_uint32* line = data + y * wordsPerLine;
        const std::uint8_t* row = image.row(y);
        for (std::int64_t x = 0; x < image.width; ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    PixOwner ink(pixThresholdToBinary(grey.get(), kInk));  // values below kInk become ink
    if (!ink) return blobs;
    PIXA* parts = nullptr;
    BoxaOwner boxes(pixConnCompPixa(ink.get(), &parts, 8));
    PixaOwner partsOwner(parts);
    if (!boxes || !parts) return blobs;
    for (l_int32 i = 0; i < pixaGetCount(parts); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0, count = 0;
        if (pixaGetBoxGeometry(parts, i, &x, &y, &w, &h) != 0) continue;
        PixOwner part(pixaGetPix(parts, i, L_CLONE));
        if (!part || pixCountPixels(part.get(), &count, nullptr) != 0) continue;
        blobs.push_back({{x, y, x + w, y + h}, count});
    }
    return blobs;
}

bool inkAbove(const GreyImage& image, const PixelRect& box, std::int64_t top) {
    for (std::int64_t y = std::max<std::int64_t>(0, top); y < box.minY - 1; ++y) {
        const std::uint8_t* row = image.row(y);
        if (std::any_of(row + box.minX, row + box.maxX, [](std::uint8_t v) { return v < kInk; })) return true;
    }
    return false;
}

std::int64_t median(std::vector<std::int64_t> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Whether the number that glyph `at` belongs to (its digits, points and commas within one word)
// holds a decimal point already.
bool numberHasPoint(const std::vector<ReadGlyph>& glyphs, std::size_t at) {
    auto partOfNumber = [](const ReadGlyph& glyph) { return isDigit(glyph) || glyph.text == "." || glyph.text == ","; };
    std::size_t first = at;
    while (first > 0 && partOfNumber(glyphs[first - 1]) && !glyphs[first - 1].endsWord) --first;
    std::size_t last = at;
    while (last + 1 < glyphs.size() && partOfNumber(glyphs[last + 1]) && !glyphs[last].endsWord) ++last;
    for (std::size_t i = first; i <= last; ++i) {
        if (glyphs[i].text == ".") return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> LostDecimalPoints::restored(const GreyImage& image, const std::vector<ReadGlyph>& glyphs) {
    std::vector<std::int64_t> heights;
    std::vector<std::int64_t> bottoms;
    for (const ReadGlyph& glyph : glyphs) {
        if (!isDigit(glyph)) continue;
        heights.push_back(glyph.box.height());
        bottoms.push_back(glyph.box.maxY);
    }
    if (heights.size() < 2) return std::nullopt;
    // Sizes below are fractions of the digits' own height, so they hold at any text size.
    const std::int64_t digitHeight = median(heights);
    const std::int64_t baseline = median(bottoms);
    if (digitHeight < 8) return std::nullopt;

    std::vector<bool> pointAfter(glyphs.size(), false);
    for (const Blob& blob : inkBlobs(image)) {
        const PixelRect& box = blob.box;
        const std::int64_t w = box.width();
        const std::int64_t h = box.height();
        // A point: small, compact and roughly square, its foot on the baseline.
        if (w * 14 < digitHeight || h * 14 < digitHeight || w * 4 > digitHeight || h * 4 > digitHeight) continue;
        if (w > 2 * h || h > 2 * w || blob.pixels * 2 < w * h) continue;
        if (std::abs(box.maxY - baseline) * 100 > digitHeight * 15) continue;
        // Nothing above it up to the digits' top: the foot of a glyph broken by thin rendering has
        // the rest of the glyph there.
        if (inkAbove(image, box, baseline - digitHeight)) continue;
        // The engine's glyph boxes are loose and overlap their neighbours, so a box around the dot
        // says nothing unless it is a glyph other than a digit (a digit is one stroke and never
        // owns a detached dot): a point or a comma read there already.
        const std::int64_t centreX2 = box.minX + box.maxX;
        const std::int64_t centreY2 = box.minY + box.maxY;
        const bool readAlready = std::any_of(glyphs.begin(), glyphs.end(), [&](const ReadGlyph& glyph) {
            return !isDigit(glyph) && centreX2 >= 2 * glyph.box.minX && centreX2 <= 2 * glyph.box.maxX &&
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
        if (!isDigit(before) || !isDigit(after)) continue;
        if (after.box.minX - before.box.maxX > digitHeight) continue;
        if (numberHasPoint(glyphs, left) || numberHasPoint(glyphs, left + 1)) continue;
        pointAfter[left] = true;
    }
    if (std::none_of(pointAfter.begin(), pointAfter.end(), [](bool point) { return point; })) return std::nullopt;

    std::string text;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        text += glyphs[i].text;
        if (pointAfter[i]) {
            text += '.';  // a word break the engine saw at the point is the point itself
        } else if (glyphs[i].endsWord && i + 1 < glyphs.size()) {
            text += ' ';
        }
    }
    return text;
}

}  // namespace halvex::tesseract
