#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "core/capture/engine/CaptureStream.h"

namespace halvex::x11 {

// Hands samples to the frame handler until closed. Closing waits for a delivery running on another
// thread, so nothing reaches the handler once close() has returned. The capture thread only reads
// the open flag, so a slow handler never holds it up.
class FrameGate {
public:
    explicit FrameGate(CaptureStreamFactory::FrameHandler handler) : handler_(std::move(handler)) {}

    void deliver(const SampleBuffer& sample);
    bool isOpen() const { return open_.load(); }
    void close();

private:
    std::mutex lock_;
    std::atomic<bool> open_{true};
    std::atomic<std::thread::id> delivering_{};
    CaptureStreamFactory::FrameHandler handler_;
};

}  // namespace halvex::x11
