#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/SegmentEncoder.h"
#include "core/media/PixelBuffer.h"

namespace halvex {

// What every SegmentEncoder promises, written once and run against each implementation through a
// driver that knows how to make one and how to let it work:
//
//   make(settings)       an encoder for `settings` whose input has room for every sample a case
//                        offers (a case never waits on a full input);
//   playOut(encoder, done)
//                        lets the encoder do its work for the samples it took. An encoder with a
//                        thread of its own is waited for until `done()` holds (at most a minute);
//                        a scripted one plays its encoder's part on a thread standing in for the
//                        encoder's: an initialization segment, media segments laid end to end over
//                        its samples and cut every `segmentSeconds`, then a pending finish completes.
template <typename Driver>
concept SegmentEncoderDriver = requires(Driver driver, const SegmentEncoderSettings& settings, SegmentEncoder& encoder,
                                        const std::function<bool()>& done) {
    { driver.make(settings) } -> std::convertible_to<std::shared_ptr<SegmentEncoder>>;
    driver.playOut(encoder, done);
};

// Everything an encoder handed to its output handler and its finish completion, with the thread
// each arrived on. Written on the encoder's thread, read on the test's.
class EncoderOutputs {
public:
    struct Block {
        std::string bytes;
        SegmentType type = SegmentType::initialization;
        std::optional<SegmentReport> report;
        std::thread::id thread;
        bool afterCompletion = false;
    };

    explicit EncoderOutputs(SegmentEncoder& encoder) : encoder_(encoder) {
        encoder.setOutputHandler([this](std::string bytes, SegmentType type, std::optional<SegmentReport> report) {
            const auto thread = std::this_thread::get_id();
            std::lock_guard guard(lock_);
            blocks_.push_back({std::move(bytes), type, std::move(report), thread, completions_ > 0});
        });
    }

    // The completion to hand to finishWriting: counts its calls and notes the status it saw.
    std::function<void()> completion() {
        return [this] {
            const SegmentEncoderStatus status = encoder_.status();
            std::lock_guard guard(lock_);
            ++completions_;
            statusAtCompletion_ = status;
            completionThread_ = std::this_thread::get_id();
        };
    }
    std::function<bool()> completed() {
        return [this] { return completions() > 0; };
    }

    std::vector<Block> blocks() const {
        std::lock_guard guard(lock_);
        return blocks_;
    }
    // The media segments' video track reports, in output order.
    std::vector<SegmentTrackReport> mediaReports() const {
        std::vector<SegmentTrackReport> reports;
        for (const Block& block : blocks()) {
            if (block.type != SegmentType::separable) continue;
            const bool reported = block.report && !block.report->trackReports.empty();
            EXPECT_TRUE(reported) << "a media segment without a report";
            if (reported) reports.push_back(block.report->trackReports.front());
        }
        return reports;
    }
    int completions() const {
        std::lock_guard guard(lock_);
        return completions_;
    }
    std::optional<SegmentEncoderStatus> statusAtCompletion() const {
        std::lock_guard guard(lock_);
        return statusAtCompletion_;
    }
    std::thread::id completionThread() const {
        std::lock_guard guard(lock_);
        return completionThread_;
    }

private:
    SegmentEncoder& encoder_;
    mutable std::mutex lock_;
    std::vector<Block> blocks_;
    int completions_ = 0;
    std::optional<SegmentEncoderStatus> statusAtCompletion_;
    std::thread::id completionThread_;
};

template <SegmentEncoderDriver Driver>
class SegmentEncoderContract : public ::testing::Test {
protected:
    static constexpr std::int64_t fps = 10;
    static constexpr std::int32_t timescale = 600;
    // The capture clock does not start at zero: the media timeline starts at the session start.
    static constexpr std::int64_t clockBase = 6'000;

    static SegmentEncoderSettings settings() { return {320, 240, 2'000'000, fps, 1.0}; }
    // Frame `index` of a capture at `fps`, on the capture's clock.
    static SampleBuffer frame(std::int64_t index) {
        static const std::shared_ptr<const PixelBuffer> pixels = PixelBuffer::create(320, 240);
        return {pixels, MediaTime::make(clockBase + index * (timescale / fps), timescale), true};
    }
    static MediaTime sessionStart() { return frame(0).presentationTime; }

    // Starts the encoder and offers frames 0 to count - 1, each of which it must take.
    void startWithFrames(std::int64_t count) {
        ASSERT_TRUE(encoder->startWriting(sessionStart()));
        for (std::int64_t index = 0; index < count; ++index) {
            ASSERT_EQ(encoder->tryAppend(frame(index)), SegmentAppendResult::accepted) << "frame " << index;
        }
    }
    void finishAndPlayOut() {
        encoder->finishWriting(outputs.completion());
        driver.playOut(*encoder, outputs.completed());
    }

    Driver driver;
    std::shared_ptr<SegmentEncoder> encoder = driver.make(settings());
    EncoderOutputs outputs{*encoder};
};

TYPED_TEST_SUITE_P(SegmentEncoderContract);

TYPED_TEST_P(SegmentEncoderContract, TakesSamplesOnlyOnceStarted) {
    SegmentEncoder& subject = *this->encoder;
    EXPECT_NE(subject.status(), SegmentEncoderStatus::writing);
    // Before the start there is nothing to encode into.
    EXPECT_EQ(subject.tryAppend(this->frame(0)), SegmentAppendResult::rejected);
    EXPECT_TRUE(subject.error());
    ASSERT_TRUE(subject.startWriting(this->sessionStart()));
    EXPECT_EQ(subject.status(), SegmentEncoderStatus::writing);
    EXPECT_EQ(subject.tryAppend(this->frame(0)), SegmentAppendResult::accepted);
    this->finishAndPlayOut();
    EXPECT_EQ(this->outputs.completions(), 1);
    EXPECT_EQ(this->outputs.statusAtCompletion(), SegmentEncoderStatus::completed);
}

TYPED_TEST_P(SegmentEncoderContract, HandsOutItsInitializationThenMediaLaidEndToEndAndCompletesOnceAfterThem) {
    constexpr std::int64_t frames = 25;  // 2.5 s: two whole segments and half of one
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(frames));
    EXPECT_FALSE(this->encoder->error());
    this->finishAndPlayOut();

    EXPECT_EQ(this->outputs.completions(), 1);
    EXPECT_EQ(this->outputs.statusAtCompletion(), SegmentEncoderStatus::completed);
    EXPECT_NE(this->outputs.completionThread(), std::this_thread::get_id());
    const auto blocks = this->outputs.blocks();
    ASSERT_THAT(blocks, ::testing::Not(::testing::IsEmpty()));
    EXPECT_EQ(blocks.front().type, SegmentType::initialization);
    EXPECT_FALSE(blocks.front().report);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const auto& block = blocks[index];
        EXPECT_THAT(block.bytes, ::testing::Not(::testing::IsEmpty())) << "block " << index;
        EXPECT_EQ(block.type == SegmentType::initialization, index == 0) << "block " << index;
        EXPECT_NE(block.thread, std::this_thread::get_id()) << "block " << index << " came on the caller's thread";
        EXPECT_FALSE(block.afterCompletion) << "block " << index << " came after the completion";
    }

    const auto reports = this->outputs.mediaReports();
    ASSERT_GE(reports.size(), 2u);
    const double segmentSeconds = this->settings().segmentSeconds;
    double end = 0;  // the media timeline starts at the session start
    for (std::size_t index = 0; index < reports.size(); ++index) {
        const double start = reports[index].earliestPresentationTimeStamp.seconds();
        const double duration = reports[index].duration.seconds();
        EXPECT_NEAR(start, end, 1e-9) << "segment " << index << " does not start where the one before ended";
        EXPECT_GT(duration, 0) << "segment " << index;
        EXPECT_LE(duration, segmentSeconds + 1e-9) << "segment " << index;
        end = start + duration;
    }
    const double lastFrame = (this->frame(frames - 1).presentationTime - this->sessionStart()).seconds();
    EXPECT_GT(end, lastFrame) << "the segments do not hold every frame taken";
}

TYPED_TEST_P(SegmentEncoderContract, RefusesSamplesOnceItFinishes) {
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(3));
    this->encoder->finishWriting(this->outputs.completion());
    EXPECT_EQ(this->encoder->tryAppend(this->frame(3)), SegmentAppendResult::rejected);
    this->driver.playOut(*this->encoder, this->outputs.completed());
    EXPECT_EQ(this->outputs.completions(), 1);
    EXPECT_EQ(this->outputs.statusAtCompletion(), SegmentEncoderStatus::completed);
}

TYPED_TEST_P(SegmentEncoderContract, RejectsSamplesItCanNeverEncodeAndGoesOnWriting) {
    SegmentEncoder& subject = *this->encoder;
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(2));
    const SampleBuffer unusable[] = {
        {nullptr, this->frame(2).presentationTime, true},               // no pixels
        {this->frame(2).pixelBuffer, this->frame(1).presentationTime, true},  // not after the frame before
        {this->frame(2).pixelBuffer, this->frame(0).presentationTime, true},  // before it
    };
    for (const SampleBuffer& sample : unusable) {
        EXPECT_EQ(subject.tryAppend(sample), SegmentAppendResult::rejected) << sample.presentationTime.value;
        EXPECT_TRUE(subject.error());
        EXPECT_EQ(subject.status(), SegmentEncoderStatus::writing);
    }
    EXPECT_EQ(subject.tryAppend(this->frame(2)), SegmentAppendResult::accepted);
    this->finishAndPlayOut();
    EXPECT_EQ(this->outputs.statusAtCompletion(), SegmentEncoderStatus::completed);
    EXPECT_THAT(this->outputs.mediaReports(), ::testing::Not(::testing::IsEmpty()));
}

TYPED_TEST_P(SegmentEncoderContract, CancellingEndsEveryOutputAndAPendingFinishNeverCompletes) {
    SegmentEncoder& subject = *this->encoder;
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(25));
    subject.finishWriting(this->outputs.completion());
    subject.cancelWriting();
    // A finish that was quicker than the cancel has completed; any other never will.
    const std::size_t blocksAtCancel = this->outputs.blocks().size();
    const int completionsAtCancel = this->outputs.completions();
    this->driver.playOut(subject, [] { return true; });
    EXPECT_EQ(this->outputs.blocks().size(), blocksAtCancel);
    EXPECT_EQ(this->outputs.completions(), completionsAtCancel);
    EXPECT_EQ(subject.status(), SegmentEncoderStatus::cancelled);
}

TYPED_TEST_P(SegmentEncoderContract, FinishingWithoutSamplesCompletesOnceWithoutMedia) {
    ASSERT_TRUE(this->encoder->startWriting(this->sessionStart()));
    this->finishAndPlayOut();
    EXPECT_EQ(this->outputs.completions(), 1);
    EXPECT_EQ(this->outputs.statusAtCompletion(), SegmentEncoderStatus::completed);
    EXPECT_THAT(this->outputs.mediaReports(), ::testing::IsEmpty());
}

REGISTER_TYPED_TEST_SUITE_P(SegmentEncoderContract, TakesSamplesOnlyOnceStarted,
                            HandsOutItsInitializationThenMediaLaidEndToEndAndCompletesOnceAfterThem,
                            RefusesSamplesOnceItFinishes, RejectsSamplesItCanNeverEncodeAndGoesOnWriting,
                            CancellingEndsEveryOutputAndAPendingFinishNeverCompletes,
                            FinishingWithoutSamplesCompletesOnceWithoutMedia);

}  // namespace halvex
