/*
 * Rejects an invalid source or a zero or negative target size with nothing, and otherwise hands
 * the resize to GreyImaging::resized.
 */
#include "core/chart/reading/ResamplingGreyImageScaler.h"

#include "core/imaging/GreyImaging.h"

namespace halvex {

std::optional<GreyImage> ResamplingGreyImageScaler::scaled(const GreyImage& source, std::int64_t width,
                                                           std::int64_t height) const {
    if (!source.isValid() || width <= 0 || height <= 0) return std::nullopt;
    return GreyImaging::resized(source, width, height);
}

}  // namespace halvex
