#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/capture/FakeSegmentEncoder.h"
#include "core/capture/SegmentEncoderContract.h"

namespace halvex {
namespace {

// Plays a real encoder's part for the fake: after the samples it took, an initialization segment
// and media segments cut at every multiple of `segmentSeconds` from the session start, the last
// one ending a frame interval after the last sample, then the completion of a pending finish; all
// on a thread of its own.
class FakeEncoderDriver {
public:
    std::shared_ptr<SegmentEncoder> make(const SegmentEncoderSettings& settings) {
        fake_ = std::make_shared<FakeSegmentEncoder>(settings);
        return fake_;
    }

    void playOut(SegmentEncoder&, const std::function<bool()>&) {
        std::thread([this] {
            emitSegments();
            fake_->completeFinish();
        }).join();
    }

private:
    void emitSegments() {
        const auto& samples = fake_->appendedSamples();
        if (samples.empty() || !fake_->sessionStart()) return;
        const double segmentSeconds = fake_->settings().segmentSeconds;
        const auto segmentOf = [&](double offset) { return std::floor(offset / segmentSeconds); };
        fake_->emitInitialization("ftyp moov");
        double begin = 0;
        double previous = 0;
        for (const SampleBuffer& sample : samples) {
            const double offset = (sample.presentationTime - *fake_->sessionStart()).seconds();
            if (segmentOf(offset) > segmentOf(previous)) {
                fake_->emitMedia("moof mdat", offset - begin, begin);
                begin = offset;
            }
            previous = offset;
        }
        fake_->emitMedia("moof mdat", previous + 1.0 / static_cast<double>(fake_->settings().fps) - begin, begin);
    }

    std::shared_ptr<FakeSegmentEncoder> fake_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, SegmentEncoderContract, ::testing::Types<FakeEncoderDriver>);

}  // namespace
}  // namespace halvex
