#pragma once

#include <cstdint>

#include "core/media/GreyImage.h"
#include "core/media/ImageView.h"

namespace halvex {

// Grey-level image operations for text recognition.
namespace GreyImaging {

// Luminance (0.299 R + 0.587 G + 0.114 B, rounded) of a BGRA or RGBA view, or a copy of a grey
// one; empty for a view that is not usable.
GreyImage luminance(const ImageView& image);

// Bilinear resampling to `width` × `height` (each at least 1), sampling at pixel centres.
GreyImage resized(const GreyImage& image, std::int64_t width, std::int64_t height);

}  // namespace GreyImaging
}  // namespace halvex
