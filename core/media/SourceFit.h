#pragma once

#include <cstdint>

namespace halvex {

// Whether a `sourceWidth` x `sourceHeight` image goes into a `width` x `height` frame without
// scaling: the same size, or one pixel wider or taller (output sizes are the source's rounded down
// to even numbers), the extra column or row left out.
inline bool fitsWithoutScaling(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t width,
                               std::int64_t height) {
    const std::int64_t extraWidth = sourceWidth - width;
    const std::int64_t extraHeight = sourceHeight - height;
    return extraWidth >= 0 && extraWidth <= 1 && extraHeight >= 0 && extraHeight <= 1;
}

}  // namespace halvex
