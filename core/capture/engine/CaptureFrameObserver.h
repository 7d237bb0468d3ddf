#pragma once

#include <memory>

#include "core/media/PixelBuffer.h"

namespace halvex {

// Something outside capture that looks at the captured frames (the chart watcher does). The engine
// offers it every frame while it is set and none once it is cleared or the capture stops; it knows
// nothing else of it.
class CaptureFrameObserver {
public:
    virtual ~CaptureFrameObserver() = default;

    // Offers one complete frame with its epoch time, on the engine's sample queue, before the
    // preview and the writer see it. Must return at once: the observer decides whether it looks at
    // the frame and does that work elsewhere, keeping the buffer as long as it needs it.
    virtual void consider(const std::shared_ptr<const PixelBuffer>& frame, double observedAt) = 0;
};

}  // namespace halvex
