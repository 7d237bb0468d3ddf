#pragma once

#include <cstdint>

#include "core/media/PixelBuffer.h"

namespace halvex::bench {

// Flips a few pixels inside the amount of scene-006's position label ("+$10.00" at 1440…1500,
// 690…705 in 1080p coordinates, times `scale`), as a P&L tick would.
inline void touchAmount(PixelBuffer& image, int scale, int generation) {
    for (int y = 690 * scale; y < 705 * scale; ++y) {
        for (int x = 1452 * scale; x < 1458 * scale; ++x) {
            auto& green = image.row(y)[x * 4 + 1];
            green = static_cast<std::uint8_t>(green ^ (generation % 2 == 0 ? 0x20 : 0x00));
        }
    }
}

}  // namespace halvex::bench
