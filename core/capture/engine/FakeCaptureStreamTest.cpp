/*
 * Runs the shared CaptureStreamContract typed suite against FakeCaptureStream. A driver plays the
 * platform's part: it makes streams through a fake factory, produces frames with steadily rising
 * time stamps, and ends the source by reporting a platform error.
 */
#include <gtest/gtest.h>

#include "core/capture/engine/CaptureStreamContract.h"
#include "core/capture/engine/FakeCaptureStream.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

// Scripts the fake as the contract asks: frames and the end of the source are the test's to give.
class FakeStreamDriver {
public:
    std::shared_ptr<CaptureStream> make(const CaptureStreamConfiguration& configuration,
                                        CaptureStreamFactory::FrameHandler onFrame,
                                        CaptureStreamFactory::StopHandler onStop, std::weak_ptr<TaskQueue> queue) {
        // The source is left default-built because the fake factory ignores it.
        return factory_.makeStream({}, configuration, std::move(onFrame), std::move(onStop), std::move(queue));
    }
    std::shared_ptr<CaptureStream> makeUnstartable(const CaptureStreamConfiguration& configuration,
                                                   CaptureStreamFactory::FrameHandler onFrame,
                                                   CaptureStreamFactory::StopHandler onStop,
                                                   std::weak_ptr<TaskQueue> queue) {
        // The start error is set on the factory just before making the stream, and the factory
        // clears it, so only this stream fails to start.
        factory_.nextStreamStartError = failure("The window does not exist.");
        return make(configuration, std::move(onFrame), std::move(onStop), std::move(queue));
    }
    bool produce(CaptureStream& stream, int count) {
        auto& fake = dynamic_cast<FakeCaptureStream&>(stream);
        // False means no frames could be produced, because the stream is not running or has been
        // detached.
        if (!fake.running() || fake.detached()) return false;
        // Each frame is 1/30 s after the one before, continuing across calls: two calls of 2 give
        // frames at 1/30, 2/30, 3/30 and 4/30 s.
        for (int frame = 0; frame < count; ++frame) fake.deliverFrame(seconds_ += 1.0 / 30);
        return true;
    }
    void offerFrames(CaptureStream& stream) { produce(stream, 2); }
    void endSource(CaptureStream& stream) {
        dynamic_cast<FakeCaptureStream&>(stream).failWith(failure("The window being captured was closed."));
    }
    std::chrono::milliseconds quietPeriod() const { return std::chrono::milliseconds(0); }

private:
    static std::exception_ptr failure(const char* description) {
        return std::make_exception_ptr(PlatformError("FakeCaptureStream", 1, description));
    }

    FakeCaptureStreamFactory factory_;
    double seconds_ = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, CaptureStreamContract, ::testing::Types<FakeStreamDriver>);

}  // namespace
}  // namespace halvex
