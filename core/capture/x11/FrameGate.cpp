#include "core/capture/x11/FrameGate.h"

namespace halvex::x11 {

void FrameGate::deliver(const SampleBuffer& sample) {
    std::lock_guard guard(lock_);
    if (!open_.load() || !handler_) return;
    delivering_.store(std::this_thread::get_id());
    handler_(sample);
    delivering_.store(std::thread::id());
}

void FrameGate::close() {
    open_.store(false);
    // Closed from inside the handler: the delivery in progress is the caller's own.
    if (delivering_.load() == std::this_thread::get_id()) return;
    std::lock_guard guard(lock_);
    handler_ = nullptr;
}

}  // namespace halvex::x11
