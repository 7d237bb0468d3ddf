#pragma once

#include <cstdint>
#include <vector>

#include "core/media/GreyImage.h"
#include "core/media/PixelRect.h"

namespace halvex::tesseract {

// The engine's line images are normalised to dark ink on white; below this value a pixel is ink.
inline constexpr std::uint8_t kLineInk = 128;

// One connected piece of ink (8-neighbourhood) of a line image.
struct LineInkBlob {
    PixelRect box;
    std::int64_t pixels = 0;

    bool operator==(const LineInkBlob&) const = default;
};

std::vector<LineInkBlob> lineInkBlobs(const GreyImage& lineImage);

// A line image with its ink blobs, found once for every check that reads them.
struct LineInk {
    explicit LineInk(const GreyImage& lineImage) : image(lineImage), blobs(lineInkBlobs(lineImage)) {}

    const GreyImage& image;
    std::vector<LineInkBlob> blobs;
};

}  // namespace halvex::tesseract
