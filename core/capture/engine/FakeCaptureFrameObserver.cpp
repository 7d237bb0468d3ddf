/*
 * Keeps the time of every frame it is offered, under a lock, so a test can read the list back from
 * another thread.
 */
#include "core/capture/engine/FakeCaptureFrameObserver.h"

namespace halvex {

void FakeCaptureFrameObserver::consider(const std::shared_ptr<const PixelBuffer>&, double observedAt) {
    std::lock_guard guard(lock_);
    offeredAt_.push_back(observedAt);
}

std::vector<double> FakeCaptureFrameObserver::offeredAt() const {
    std::lock_guard guard(lock_);
    return offeredAt_;
}

}  // namespace halvex
