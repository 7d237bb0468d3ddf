#pragma once

#include <map>

#include "core/imaging/BGRAScaler.h"
#include "core/media/ImageView.h"
#include "core/media/PixelBuffer.h"
#include "core/media/PixelRect.h"

namespace halvex {

// Puts one captured BGRA frame into an output buffer of the stream's size, every pixel opaque:
// copied when the sizes match (a source at most one pixel wider or taller loses its last column or
// row), else scaled to fit with its aspect kept and centred on black. The black border is painted
// only when the placement differs from what that buffer last received, so a pool's buffers cost
// nothing extra after their first letterboxed frame. Buffers are known by address, so one fitter
// serves one pool. Used by one thread.
class FrameFitter {
public:
    // Fits `source` (BGRA, its fourth bytes undefined) into `destination`. May force the source's
    // fourth bytes opaque first. False when either is empty or the scaler fails; `destination` is
    // then unspecified.
    bool fit(const MutableImageView& source, PixelBuffer& destination);
    // Notes that something else filled all of `destination` (the server wrote a frame straight
    // into it), so a later letterboxed frame paints its border again.
    void filledWhole(const PixelBuffer& destination) { placements_[&destination] = destination.view().bounds(); }

private:
    void paintBorder(PixelBuffer& destination, const PixelRect& placement);

    BGRAScaler scaler_;  // for enlarging
    // The placement each buffer holds (buffers are pooled, so the keys stay few).
    std::map<const PixelBuffer*, PixelRect> placements_;
};

}  // namespace halvex
