#pragma once

#include <cstdint>

#include "core/media/ImageView.h"

namespace halvex {

// The three planes of a 4:2:0 picture (Y at full size, U and V at half size, rounded up), written by
// the conversion. The bytes belong to the caller.
struct I420Planes {
    std::uint8_t* y = nullptr;
    int yStride = 0;
    std::uint8_t* u = nullptr;
    int uStride = 0;
    std::uint8_t* v = nullptr;
    int vStride = 0;
    int width = 0;
    int height = 0;
};

// BGRA pixels to BT.601 limited-range 4:2:0, the colours the encoder's stream is tagged with; the
// fourth byte of each pixel is not read. The source must have the planes' size; false otherwise or
// when the view is not a usable BGRA view.
bool convertBGRAToI420(const ImageView& source, const I420Planes& destination);

// Resamples BGRA `source` onto all of `destination`: exact 2x2 box halvings while the source is at
// least twice the target in both directions, then one bilinear step (a box filter at a fractional
// ratio samples points and loses one-pixel chart lines). Each byte of a pixel is filtered on its
// own, so an undefined fourth byte never reaches the colours. False when a view is unusable or not
// BGRA.
bool resampleBGRA(const ImageView& source, const MutableImageView& destination);

}  // namespace halvex
