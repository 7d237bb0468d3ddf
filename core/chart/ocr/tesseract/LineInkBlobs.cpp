/*
 * Finds the connected pieces of ink in a line image with Leptonica: the grey image is thresholded
 * to a binary mask and split into 8-connected components, and each component becomes a blob with
 * its bounding box and its count of ink pixels.
 */
#include "core/chart/ocr/tesseract/LineInkBlobs.h"

#include <leptonica/allheaders.h>

#include "core/imaging/LeptonicaImages.h"

namespace halvex::tesseract {

std::vector<LineInkBlob> lineInkBlobs(const GreyImage& image) {
    std::vector<LineInkBlob> blobs;
    const PixOwner grey = greyPix(image);
    if (!grey) return blobs;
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
        // The max edges are exclusive, so x 17 with width 3 spans 17 to 20.
        blobs.push_back({{x, y, x + w, y + h}, count});
    }
    return blobs;
}

}  // namespace halvex::tesseract
