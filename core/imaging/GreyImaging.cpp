/*
 * Turns RGBA, BGRA or grey views into 8-bit grey images and resizes grey images bilinearly, both
 * in fixed-point integers. luminance picks a row converter for each pixel format. resized computes
 * each output column's source position and fraction once, then reuses them for every output row.
 */
#include "core/imaging/GreyImaging.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace halvex::GreyImaging {

namespace {

// Integer weights of 0.299, 0.587, 0.114 scaled by 1024, rounded; `Red` is the red byte's offset
// (blue is at the other end), fixed at compile time so the loop vectorises.
template <int Red>
void luminanceRow(const std::uint8_t* source, std::uint8_t* target, std::int64_t width) {
    // The red and blue bytes trade places between the formats: RGBA has red 0 and blue 2, BGRA has
    // red 2 and blue 0. Green is always at 1.
    constexpr int blue = 2 - Red;
    for (std::int64_t x = 0; x < width; ++x, source += 4) {
        // The weights sum to 1024, so white stays white: (255 * 1024 + 512) >> 10 = 255. The +512
        // rounds to the nearest level, and the result can never exceed 255.
        target[x] = static_cast<std::uint8_t>((306u * source[Red] + 601u * source[1] + 117u * source[blue] + 512u) >> 10);
    }
}

}  // namespace

GreyImage luminance(const ImageView& image) {
    GreyImage grey;
    if (!image.isUsable()) return grey;
    grey.width = image.width;
    grey.height = image.height;
    grey.pixels.resize(static_cast<std::size_t>(image.width * image.height));
    for (std::int64_t y = 0; y < image.height; ++y) {
        const std::uint8_t* source = image.row(y);
        std::uint8_t* target = grey.row(y);
        switch (image.format) {
        // A grey view already holds one byte per pixel, so its row is copied as it is.
        case PixelFormat::grey: std::memcpy(target, source, static_cast<std::size_t>(image.width)); break;
        case PixelFormat::rgba: luminanceRow<0>(source, target, image.width); break;
        case PixelFormat::bgra: luminanceRow<2>(source, target, image.width); break;
        }
    }
    return grey;
}

GreyImage resized(const GreyImage& image, std::int64_t newWidth, std::int64_t newHeight) {
    const std::int64_t width = image.width;
    const std::int64_t height = image.height;
    GreyImage out;
    // The output is always at least 1 x 1, even when the requested size is zero or negative.
    out.width = std::max<std::int64_t>(1, newWidth);
    out.height = std::max<std::int64_t>(1, newHeight);
    out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
    // An empty source returns the sized output without any sampling.
    if (width <= 0 || height <= 0) return out;
    const double scaleX = static_cast<double>(width) / static_cast<double>(out.width);
    const double scaleY = static_cast<double>(height) / static_cast<double>(out.height);
    // Precomputed column taps keep the inner loop free of divisions.
    std::vector<std::int64_t> x0s(static_cast<std::size_t>(out.width));
    std::vector<std::int32_t> fxs(static_cast<std::size_t>(out.width));
    for (std::int64_t x = 0; x < out.width; ++x) {
        // Output pixel centres map onto source pixel centres. Halving 4 to 2 samples at 0.5 and
        // 2.5. When enlarging 2 to 4, x = 0 maps to -0.25, which is clamped to 0, so the edges
        // repeat the border pixel.
        const double sx = std::clamp((static_cast<double>(x) + 0.5) * scaleX - 0.5, 0.0, static_cast<double>(width - 1));
        const auto x0 = static_cast<std::int64_t>(sx);
        x0s[static_cast<std::size_t>(x)] = x0;
        // The fraction is kept in 1/256 steps, from 0 to 255.
        fxs[static_cast<std::size_t>(x)] = static_cast<std::int32_t>((sx - static_cast<double>(x0)) * 256.0);
    }
    for (std::int64_t y = 0; y < out.height; ++y) {
        const double sy = std::clamp((static_cast<double>(y) + 0.5) * scaleY - 0.5, 0.0, static_cast<double>(height - 1));
        const auto y0 = static_cast<std::int64_t>(sy);
        // The last row is paired with itself, so the read never goes past the image.
        const std::int64_t y1 = std::min(y0 + 1, height - 1);
        const auto fy = static_cast<std::int32_t>((sy - static_cast<double>(y0)) * 256.0);
        const std::uint8_t* top = image.row(y0);
        const std::uint8_t* bottom = image.row(y1);
        std::uint8_t* target = out.row(y);
        for (std::int64_t x = 0; x < out.width; ++x) {
            const std::int64_t xa = x0s[static_cast<std::size_t>(x)];
            const std::int64_t xb = std::min(xa + 1, width - 1);
            const std::int32_t fx = fxs[static_cast<std::size_t>(x)];
            const std::int32_t upper = top[xa] * (256 - fx) + top[xb] * fx;
            const std::int32_t lower = bottom[xa] * (256 - fx) + bottom[xb] * fx;
            // upper and lower are each scaled by 256, and fy adds another factor of 256. The sum
            // is therefore out of 65536: +32768 rounds it and >> 16 brings it back to 0–255. The
            // largest sum, 255 * 65536, fits in int32.
            target[x] = static_cast<std::uint8_t>((upper * (256 - fy) + lower * fy + 32768) >> 16);
        }
    }
    return out;
}

}  // namespace halvex::GreyImaging
