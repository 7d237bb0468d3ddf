#pragma once

#include "core/chart/pixels/PixelFrame.h"
#include "core/media/ImageView.h"

namespace halvex {

// An image prepared like a capture: the analysis frame (at most 2560 pixels on its long side, or
// 1440 on its short side for a frame wider than 16:9) and the image itself at full size for rereads.
struct CaptureInputs {
    PixelFrame frame;
    PixelFrame sourceFrame;

    bool operator==(const CaptureInputs&) const = default;
};

// Throws HalvexNativeError (invalid payload) when the image's pixels cannot be read.
CaptureInputs captureInputs(const ImageView& image);

}  // namespace halvex
