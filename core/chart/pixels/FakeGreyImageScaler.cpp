/*
 * Fake scaler that draws nearest-neighbour and records each request's size and call count, even
 * for requests that fail.
 */
#include "core/chart/pixels/FakeGreyImageScaler.h"

namespace halvex {

std::optional<GreyImage> FakeGreyImageScaler::scaled(const GreyImage& source, std::int64_t width,
                                                       std::int64_t height) const {
    ++calls_;
    lastWidth_ = width;
    lastHeight_ = height;
    if (failing_ || !source.isValid() || width <= 0 || height <= 0) return std::nullopt;
    GreyImage result{width, height, {}};
    result.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::size_t index = 0;
    for (std::int64_t y = 0; y < height; ++y) {
        // The source row is the floor of the proportional position; a 10-row source drawn 4 rows
        // high reads rows 0, 2, 5 and 7.
        const std::int64_t sourceY = y * source.height / height;
        for (std::int64_t x = 0; x < width; ++x) {
            result.pixels[index++] = source.at(x * source.width / width, sourceY);
        }
    }
    return result;
}

}  // namespace halvex
