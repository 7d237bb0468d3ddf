/*
 * Builds new grey images from an existing one: a copied sub-rectangle, or the image framed by a
 * uniform border.
 */
#include "core/media/GreyImage.h"

#include <cstring>

namespace halvex {

GreyImage GreyImage::cropped(const PixelRect& rect) const {
    GreyImage crop;
    crop.width = rect.width();
    crop.height = rect.height();
    crop.pixels.resize(static_cast<std::size_t>(crop.width * crop.height));
    for (std::int64_t y = 0; y < crop.height; ++y) {
        // One byte per pixel, so the column offset is rect.minX bytes and each copied row is
        // crop.width bytes.
        std::memcpy(crop.row(y), row(rect.minY + y) + rect.minX, static_cast<std::size_t>(crop.width));
    }
    return crop;
}

GreyImage GreyImage::padded(std::int64_t margin, std::uint8_t fill) const {
    GreyImage out;
    out.width = width + 2 * margin;
    out.height = height + 2 * margin;
    // Filling the whole canvas first and then copying the interior leaves the border: a 10 x 4
    // image with margin 2 becomes 14 x 8.
    out.pixels.assign(static_cast<std::size_t>(out.width * out.height), fill);
    for (std::int64_t y = 0; y < height; ++y) {
        std::memcpy(out.row(y + margin) + margin, row(y), static_cast<std::size_t>(width));
    }
    return out;
}

}  // namespace halvex
