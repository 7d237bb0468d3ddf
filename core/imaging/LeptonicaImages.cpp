/*
 * Releases Leptonica's images and box lists through Leptonica's own destroy calls, and copies our
 * grey images and byte masks into new Leptonica images. The copies come back owned, so they are
 * destroyed on every path.
 */
#include "core/imaging/LeptonicaImages.h"

#include <leptonica/allheaders.h>

namespace halvex {

void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }
void PixaDeleter::operator()(Pixa* pixa) const { pixaDestroy(&pixa); }
void BoxaDeleter::operator()(Boxa* boxa) const { boxaDestroy(&boxa); }

PixOwner greyPix(const GreyImage& grey) {
    PixOwner pix(pixCreate(static_cast<l_int32>(grey.width), static_cast<l_int32>(grey.height), 8));
    if (!pix) return pix;
    l_uint32* data = pixGetData(pix.get());
    const l_int32 wordsPerLine = pixGetWpl(pix.get());
    for (std::int64_t y = 0; y < grey.height; ++y) {
        // Rows are stepped by Leptonica's words per line, which pads each row to whole 32-bit
        // words, not by the image width.
        l_uint32* line = data + y * wordsPerLine;
        const std::uint8_t* row = grey.row(y);
        // SET_DATA_BYTE, not a row copy, puts each byte where Leptonica reads it within its 32-bit
        // words.
        for (std::int64_t x = 0; x < grey.width; ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    return pix;
}

PixOwner binaryPix(const std::uint8_t* mask, std::int64_t width, std::int64_t height) {
    PixOwner pix(pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 1));
    if (!pix) return pix;
    l_uint32* data = pixGetData(pix.get());
    const l_int32 wordsPerLine = pixGetWpl(pix.get());
    for (std::int64_t y = 0; y < height; ++y) {
        l_uint32* line = data + y * wordsPerLine;
        // The mask has no row padding, so row y starts y × width bytes in. pixCreate starts the
        // image cleared, so only the non-zero bytes need a bit set.
        const std::uint8_t* row = mask + y * width;
        for (std::int64_t x = 0; x < width; ++x) {
            if (row[x] != 0) SET_DATA_BIT(line, x);
        }
    }
    return pix;
}

}  // namespace halvex
