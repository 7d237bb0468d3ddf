#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/chart/pixels/PixelFrame.h"
#include "core/media/ImageView.h"
#include "core/media/PixelBuffer.h"

namespace halvex {

// One captured frame made ready for the chart readers: reduced by box averaging (and resampled when
// still too large) into the analysis frame, with the capture at full resolution kept for label
// rereads when a reduction took place.
struct ChartWorkingFrame {
    PixelFrame pixelFrame;   // the analysis frame, channel order rgba, rows without padding
    PixelFrame sourceFrame;  // the capture at full resolution (bgra, as captured), or the analysis frame itself
    std::int64_t sourceWidth = 0;
    std::int64_t sourceHeight = 0;
    std::int64_t downscaleFactor = 1;  // the box-averaging factor; 1 = none

    bool operator==(const ChartWorkingFrame&) const = default;

    // The analysis frame's pixels as an image for the text recogniser, valid while this record is;
    // an empty view when the frame holds fewer bytes than its size needs.
    ImageView image() const { return pixelFrame.view(); }
};

// The working frame of one capture: a 32-bit BGRA view reduced by the integer box factor
// max(1, min(long / minDimension, short / shortDimension)) and, when still longer than
// `maxDimension` (when > 0), resampled to it. The watcher passes 1920, 2560 and 1000. Throws
// HalvexNativeError (invalid payload) for a non-BGRA view, a view without pixels or an unusable size.
// The capture kept at full resolution is a copy of the view's pixels.
ChartWorkingFrame makeWorkingFrame(const ImageView& capture, std::int64_t minDimension, std::int64_t maxDimension,
                                   std::int64_t shortDimension);
// The same for a captured buffer, which the working frame reads in place and keeps alive instead
// of copying it (a null buffer is refused as a view without pixels).
ChartWorkingFrame makeWorkingFrame(const std::shared_ptr<const PixelBuffer>& capture, std::int64_t minDimension,
                                   std::int64_t maxDimension, std::int64_t shortDimension);

}  // namespace halvex
