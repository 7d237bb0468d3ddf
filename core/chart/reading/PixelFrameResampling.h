#pragma once

#include <cstdint>
#include <optional>

#include "core/chart/pixels/PixelFrame.h"

namespace halvex {

// `frame` drawn at `width` × `height` with smooth resampling, in its own channel order; nothing when
// the resampler cannot do it.
std::optional<PixelFrame> resampledFrame(const PixelFrame& frame, std::int64_t width, std::int64_t height);

}  // namespace halvex
