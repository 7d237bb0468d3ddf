#pragma once

#include <cstdint>
#include <memory>

#include "core/media/GreyImage.h"

// Leptonica's own names, so users of this header need not include Leptonica's headers.
struct Pix;
struct Pixa;
struct Boxa;

namespace halvex {

// Owners of Leptonica's images and box lists, and the copies between them and ours.
struct PixDeleter {
    void operator()(Pix* pix) const;
};
struct PixaDeleter {
    void operator()(Pixa* pixa) const;
};
struct BoxaDeleter {
    void operator()(Boxa* boxa) const;
};
using PixOwner = std::unique_ptr<Pix, PixDeleter>;
using PixaOwner = std::unique_ptr<Pixa, PixaDeleter>;
using BoxaOwner = std::unique_ptr<Boxa, BoxaDeleter>;

// An 8-bit image holding `grey`'s pixels; null when Leptonica cannot make it.
PixOwner greyPix(const GreyImage& grey);
// A 1-bit image with a pixel set wherever `mask` (width × height bytes, rows without padding) is
// not zero; null when Leptonica cannot make it.
PixOwner binaryPix(const std::uint8_t* mask, std::int64_t width, std::int64_t height);

}  // namespace halvex
