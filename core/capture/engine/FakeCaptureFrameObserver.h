#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/capture/engine/CaptureFrameObserver.h"

namespace halvex {

// An observer for engine tests: records when it was offered each frame.
class FakeCaptureFrameObserver : public CaptureFrameObserver {
public:
    void consider(const std::shared_ptr<const PixelBuffer>& frame, double observedAt) override;

    std::vector<double> offeredAt() const;

private:
    mutable std::mutex lock_;
    std::vector<double> offeredAt_;
};

}  // namespace halvex
