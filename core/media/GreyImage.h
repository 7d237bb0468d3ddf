#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/media/ImageView.h"
#include "core/media/PixelRect.h"

namespace halvex {

// An owned 8-bit grey image, rows top to bottom without padding: the form in which label crops
// and text lines travel to a text recogniser.
struct GreyImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> pixels;

    bool operator==(const GreyImage&) const = default;

    // True when the size is positive and the pixels are exactly width × height bytes.
    bool isValid() const {
        return width > 0 && height > 0 &&
               pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    std::uint8_t at(std::int64_t x, std::int64_t y) const { return pixels[index(x, y)]; }
    const std::uint8_t* row(std::int64_t y) const { return pixels.data() + index(0, y); }
    std::uint8_t* row(std::int64_t y) { return pixels.data() + index(0, y); }
    ImageView view() const { return {pixels.data(), width, height, width, PixelFormat::grey}; }

    // A copy of the pixels of `rect`, which must lie inside this image.
    GreyImage cropped(const PixelRect& rect) const;
    // This image centred on a canvas of `fill` that is `margin` pixels larger on every side.
    GreyImage padded(std::int64_t margin, std::uint8_t fill = 255) const;

private:
    std::size_t index(std::int64_t x, std::int64_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};

}  // namespace halvex
