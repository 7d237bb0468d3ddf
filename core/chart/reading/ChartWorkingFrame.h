#pragma once

#include <cstdint>

#include "core/chart/pixels/PixelFrame.h"
#include "core/media/ImageView.h"

namespace halvex {

// One captured frame made ready for the chart readers: reduced by box averaging (and resampled when
// still too large) into the analysis frame, with the capture at full resolution kept for label
// rereads when a reduction took place.
struct ChartWorkingFrame {
    PixelFrame pixelFrame;   // the analysis frame, channel order rgba, rows without padding
    PixelFrame sourceFrame;  // the capture at full resolution (bgra), or the analysis frame itself
    std::int64_t sourceWidth = 0;
    std::int64_t sourceHeight = 0;
    std::int64_t downscaleFactor = 1;  // the box-averaging factor; 1 = none

    bool operator==(const ChartWorkingFrame&) const = default;

    // The analysis frame's pixels as an image for the text recogniser, valid while this record is;
    // an empty view when the frame holds fewer bytes than its size needs.
    ImageView image() const {
        const bool complete = pixelFrame.width > 0 && pixelFrame.height > 0 &&
                              pixelFrame.rgba.size() >= static_cast<std::size_t>(pixelFrame.width * pixelFrame.height * 4);
        if (!complete) return {};
        return {pixelFrame.rgba.data(), pixelFrame.width, pixelFrame.height, pixelFrame.width * 4, PixelFormat::rgba};
    }
};

// The working frame of one capture: a 32-bit BGRA view reduced by the integer box factor
// max(1, min(long / minDimension, short / shortDimension)) and, when still longer than
// `maxDimension` (when > 0), resampled to it. The watcher passes 1920, 2560 and 1000. Throws
// HalvexNativeError (invalid payload) for a non-BGRA view, a view without pixels or an unusable size.
ChartWorkingFrame makeWorkingFrame(const ImageView& capture, std::int64_t minDimension, std::int64_t maxDimension,
                                   std::int64_t shortDimension);

}  // namespace halvex
