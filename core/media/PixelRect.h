#pragma once

#include <algorithm>
#include <cstdint>

namespace halvex {

// A rectangle of whole pixels: columns from the left, rows from the top, maxima exclusive. Every
// image in the helper (capture buffers, analysis frames, recogniser crops) is addressed this way;
// only normalised chart rectangles, whose origin is the bottom left, are a type of their own.
struct PixelRect {
    std::int64_t minX = 0;
    std::int64_t minY = 0;
    std::int64_t maxX = 0;
    std::int64_t maxY = 0;

    bool operator==(const PixelRect&) const = default;

    // A rectangle from its top-left corner and size.
    static constexpr PixelRect fromOrigin(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
        return {x, y, x + width, y + height};
    }

    constexpr std::int64_t width() const { return maxX - minX; }
    constexpr std::int64_t height() const { return maxY - minY; }
    constexpr bool hasArea() const { return maxX > minX && maxY > minY; }
    constexpr bool contains(const PixelRect& other) const {
        return other.minX >= minX && other.minY >= minY && other.maxX <= maxX && other.maxY <= maxY;
    }
    // The part of this rectangle inside `other`; without area when they do not overlap.
    constexpr PixelRect intersection(const PixelRect& other) const {
        return {std::max(minX, other.minX), std::max(minY, other.minY), std::min(maxX, other.maxX),
                std::min(maxY, other.maxY)};
    }
};

}  // namespace halvex
