/*
 * Tests WriterRotation with fake encoders that the tests drive by hand, and with a manually run
 * task queue. The fixture records each call to onSegment, onFailure and onDrained in vectors, and
 * the tests check those vectors after running the queue until it is idle. The first test covers
 * epoch numbering and how dropped frames add up. The second covers draining and waiters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/capture/FakeSegmentEncoder.h"
#include "core/capture/engine/WriterRotation.h"
#include "core/support/ManualTaskQueue.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every frame shares one static 16x16 buffer. Only the presentation time changes, in a timescale
// of 600.
SampleBuffer frameAt(double seconds) {
    static const std::shared_ptr<const PixelBuffer> pixels = PixelBuffer::create(16, 16);
    return SampleBuffer{pixels, MediaTime::fromSeconds(seconds, 600), true};
}

class WriterRotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        SegmentedCaptureWriter::Configuration settings{directory.path().string(), 16, 16, 30, 2.0, 0};
        WriterRotation::Handlers handlers;
        handlers.onSegment = [this](const SegmentRecord& record) { segments.push_back(record.id); };
        handlers.onFailure = [this](std::int64_t epoch, const std::string&) { failedEpochs.push_back(epoch); };
        handlers.onDrained = [this](const std::vector<std::string>& ids) { drained.push_back(ids); };
        rotation = WriterRotation::create(
            settings,
            [this](const SegmentEncoderSettings& encoderSettings) {
                // The rotation calls the factory once per writer it makes, so encoders[0] belongs
                // to epoch 1 and encoders[1] to epoch 2, as the tests index them.
                encoders.push_back(std::make_shared<FakeSegmentEncoder>(encoderSettings));
                return encoders.back();
            },
            queue, handlers);
    }

    testing::TemporaryDirectory directory;
    // The tests run this queue until idle before they check handler results, because deliveries
    // posted to it wait for that.
    std::shared_ptr<ManualTaskQueue> queue = ManualTaskQueue::create(std::make_shared<ManualClock>());
    std::vector<std::shared_ptr<FakeSegmentEncoder>> encoders;
    std::vector<std::string> segments;
    std::vector<std::int64_t> failedEpochs;
    std::vector<std::vector<std::string>> drained;
    std::shared_ptr<WriterRotation> rotation;
};

TEST_F(WriterRotationTest, EachWriterTakesTheNextEpochAndDropsAddUpAcrossWriters) {
    EXPECT_FALSE(rotation->hasCurrent());
    rotation->append(frameAt(0), 1000);  // makes writer 1
    // Once encoder 0 reports not ready, the next append is dropped, and framesDropped counts it.
    encoders[0]->setReady(false);
    rotation->append(frameAt(0.1), 1000.1);
    EXPECT_EQ(rotation->framesDropped(), 1);
    EXPECT_TRUE(rotation->isCurrent(1));

    rotation->cancelCurrent();
    EXPECT_FALSE(rotation->hasCurrent());
    EXPECT_EQ(encoders[0]->cancelCount(), 1);
    // After the cancel, startNext makes writer 2. Its own drop adds to the one counted for the
    // cancelled writer.
    rotation->startNext();
    EXPECT_TRUE(rotation->isCurrent(2));
    rotation->append(frameAt(0.2), 1000.2);
    encoders[1]->setReady(false);
    rotation->append(frameAt(0.3), 1000.3);
    EXPECT_EQ(rotation->framesDropped(), 2);  // the cancelled writer's drop still counts

    // Writer 2's media segment is reported after the queue runs, with an id that begins with its
    // epoch, 002.
    encoders[1]->emitInitialization("init");
    encoders[1]->emitMedia("m", 1, 0);
    queue->runUntilIdle();
    EXPECT_THAT(segments, ElementsAre("002-000001"));
}

TEST_F(WriterRotationTest, AFinishingWriterDrainsWithItsTradesAndWaitersResumeOnceNoneIsLeft) {
    rotation->append(frameAt(0), 1000);
    // Finishing writer 1 leaves no current writer, so a second finishCurrent returns false and its
    // ids are not kept.
    EXPECT_TRUE(rotation->finishCurrent({"a", "b"}));
    EXPECT_FALSE(rotation->finishCurrent({"c"}));  // nothing current any more
    rotation->append(frameAt(1), 1001);  // writer 2 starts while 1 drains
    // Writer 1 is draining while writer 2 is current, so both initialization names are in use.
    EXPECT_THAT(rotation->initializationsInUse(), ElementsAre("init-001.mp4", "init-002.mp4"));
    EXPECT_TRUE(rotation->finishCurrent({}));

    bool resumed = false;
    rotation->whenDrained([&] { resumed = true; });
    // Encoder 0's finish drains writer 1 and delivers the ids it was finished with. The waiter
    // keeps waiting because writer 2 is still finishing.
    encoders[0]->completeFinish();
    queue->runUntilIdle();
    EXPECT_THAT(drained, ElementsAre(ElementsAre("a", "b")));
    EXPECT_FALSE(resumed);  // writer 2 still drains
    // A finish that fails still drains writer 2, so the waiter resumes, and the failure is
    // reported under epoch 2.
    encoders[1]->completeFinish(std::make_exception_ptr(std::runtime_error("disk full")));
    queue->runUntilIdle();
    EXPECT_TRUE(resumed);
    EXPECT_THAT(failedEpochs, ElementsAre(2));  // reported under the finishing writer's own number
    EXPECT_THAT(rotation->initializationsInUse(), IsEmpty());

    // When nothing is finishing, whenDrained runs its callback before it returns.
    bool atOnce = false;
    rotation->whenDrained([&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
}

}  // namespace
}  // namespace halvex
