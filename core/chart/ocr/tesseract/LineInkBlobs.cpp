#include "core/chart/ocr/tesseract/LineInkBlobs.h"

#include <leptonica/allheaders.h>

#include <memory>

namespace halvex::tesseract {

namespace {

using PixOwner = std::unique_ptr<PIX, decltype([](PIX* pix) { pixDestroy(&pix); })>;
using PixaOwner = std::unique_ptr<PIXA, decltype([](PIXA* pixa) { pixaDestroy(&pixa); })>;
using BoxaOwner = std::unique_ptr<BOXA, decltype([](BOXA* boxa) { boxaDestroy(&boxa); })>;

}  // namespace

std::vector<LineInkBlob> lineInkBlobs(const GreyImage& image) {
    std::vector<LineInkBlob> blobs;
    PixOwner grey(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 8));
    if (!grey) return blobs;
    l_uint32* data = pixGetData(grey.get());
    const l_int32 wordsPerLine = pixGetWpl(grey.get());
    for (std::int64_t y = 0; y < image.height; ++y) {
        l_uint32* line = data + y * wordsPerLine;
        const std::uint8_t* row = image.row(y);
        for (std::int64_t x = 0; x < image.width; ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    PixOwner ink(pixThresholdToBinary(grey.get(), kLineInk));  // values below kLineInk become ink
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

}  // namespace halvex::tesseract
