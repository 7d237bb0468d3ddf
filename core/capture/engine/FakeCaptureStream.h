#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "core/capture/engine/CaptureStream.h"

namespace halvex {

// A scripted stream for engine tests: the test delivers samples and failures by hand. It keeps the
// seam's promises as the platform streams do: frames still queued when it stops or is detached
// are dropped, and it reports stopping by itself at most once, never after its owner stopped or
// detached it. `deliverLateFrame` and `reportLate` stand for what was on its way at that moment.
class FakeCaptureStream : public CaptureStream {
public:
    FakeCaptureStream(CaptureStreamConfiguration streamConfiguration, CaptureStreamFactory::FrameHandler onFrame,
                      CaptureStreamFactory::StopHandler onStop, std::weak_ptr<TaskQueue> sampleQueue);

    void start(Completion completion) override;
    void stop(Completion completion) override;
    void detach() override;

    // Hands a sample to the engine through its sample queue, as a real stream would (ignored after
    // detach or while not running).
    void deliver(SampleBuffer sample);
    // A complete BGRA frame of the configured size at `seconds` on a 600 timescale.
    void deliverFrame(double seconds, bool complete = true);
    // Reports that the stream stopped by itself (ignored after detach, once stopped, or once reported).
    void failWith(std::exception_ptr error);

    // A frame that was already on its way when the stream was stopped or detached: it reaches the
    // frame handler through the sample queue whatever the stream's state.
    void deliverLateFrame(double seconds);
    // A stop report that was already under way when the owner stopped or detached the stream.
    void reportLate(std::exception_ptr error);

    bool running() const { return running_.load(); }
    bool detached() const { return detached_.load(); }

    const CaptureStreamConfiguration configuration;
    std::exception_ptr startError;  // start() fails with it when set
    std::exception_ptr stopError;   // stop() reports it when set

private:
    struct Delivery;

    static SampleBuffer frameAt(const CaptureStreamConfiguration& configuration, double seconds, bool complete);
    void post(SampleBuffer sample, bool late);

    std::mutex lock_;  // makes each change of state one step; the flags may be read without it
    std::atomic<bool> running_{false};
    std::atomic<bool> detached_{false};
    bool reported_ = false;
    std::shared_ptr<Delivery> delivery_;
    CaptureStreamFactory::StopHandler onStop_;
    std::weak_ptr<TaskQueue> sampleQueue_;
};

// Makes FakeCaptureStreams and remembers them; can be told to fail.
class FakeCaptureStreamFactory : public CaptureStreamFactory {
public:
    std::shared_ptr<CaptureStream> makeStream(const ResolvedCaptureSource& source,
                                              const CaptureStreamConfiguration& configuration, FrameHandler onFrame,
                                              StopHandler onStop, std::weak_ptr<TaskQueue> sampleQueue) override;

    // The newest stream made, or null.
    std::shared_ptr<FakeCaptureStream> latest();
    std::size_t made();

    std::exception_ptr makeError;            // makeStream throws it when set
    std::exception_ptr nextStreamStartError;  // given to the next stream made

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<FakeCaptureStream>> streams_;
};

}  // namespace halvex
