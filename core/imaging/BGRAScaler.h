#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/media/ImageView.h"
#include "core/media/PixelBuffer.h"
#include "core/media/PixelRect.h"
#include "core/media/ffmpeg/FFmpegOwners.h"

namespace halvex {

// Resamples BGRA pixels (libswscale): area averaging when shrinking, bilinear when enlarging. One
// scaler keeps its resampling context between calls of the same sizes, so a preview loop reuses
// it; a scaler is used by one thread at a time.
class BGRAScaler {
public:
    BGRAScaler() = default;
    BGRAScaler(const BGRAScaler&) = delete;
    BGRAScaler& operator=(const BGRAScaler&) = delete;

    // Scales the BGRA pixels of `source` onto the rectangle `target` of `destination`. False when
    // the source is not a usable BGRA view, the rectangle has no area or leaves the destination, or
    // the resampler cannot be set up.
    bool scale(const ImageView& source, PixelBuffer& destination, const PixelRect& target);

    // A new `width` x `height` image of `source`, stretched; null on failure.
    std::shared_ptr<PixelBuffer> scaled(const PixelBuffer& source, int width, int height);

    // A new `width` x `height` image with `source` scaled to fit, centred, the rest opaque black;
    // null on failure.
    std::shared_ptr<PixelBuffer> fitted(const PixelBuffer& source, int width, int height);

    // Where a `sourceWidth` x `sourceHeight` image lands when fitted into `width` x `height`, with its
    // aspect ratio kept and centred; without area when a size is not positive.
    static PixelRect placement(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t width,
                               std::int64_t height);

private:
    ffmpeg::ScalerContextPointer context_;
};

}  // namespace halvex
