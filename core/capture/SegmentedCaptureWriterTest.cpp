/*
 * Tests SegmentedCaptureWriter against a FakeSegmentEncoder and a ManualTaskQueue in a temporary
 * directory. The fake lets each test emit initialization and media blocks, switch input readiness,
 * and fail start, append or finish. The blocks are only posted, so nothing reaches the writer
 * until the test drains the queue with runUntilIdle. The fixture collects delivered records and
 * failure messages, and `filesOnDisk` lists the segment directory. `makeWriter` swaps in a new
 * writer and fake encoder with another epoch, so one test can check several writers in turn.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/capture/FakeSegmentEncoder.h"
#include "core/capture/SegmentedCaptureWriter.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/ManualTaskQueue.h"
#include "core/support/PlatformError.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every frame shares one pixel buffer created on first use; only the presentation time varies, on
// a timescale of 600.
SampleBuffer frameAt(double seconds) {
    static const std::shared_ptr<const PixelBuffer> pixels = PixelBuffer::create(16, 16);
    return SampleBuffer{pixels, MediaTime::fromSeconds(seconds, 600), true};
}

// Thrown as the writer's failure with this text.
auto throwsWriterFailure(const std::string& payload) {
    using namespace ::testing;
    // Matches only a writerFailed error whose payload equals the given text exactly, not just a
    // prefix.
    return Throws<HalvexNativeError>(AllOf(Property(&HalvexNativeError::kind, HalvexNativeError::Kind::writerFailed),
                                           Property(&HalvexNativeError::payload, payload)));
}

class SegmentedCaptureWriterTest : public ::testing::Test {
protected:
    // Each test starts with an epoch-1 writer, whose files are named init-001.mp4 and
    // 001-NNNNNN.m4s.
    void SetUp() override { makeWriter(1); }

    void makeWriter(std::int64_t epoch) {
        // Each writer gets a fresh fake encoder. Reassigning `writer` releases the previous one.
        encoder = std::make_shared<FakeSegmentEncoder>(SegmentEncoderSettings{});
        // The size is 1920 x 1080 at 30 fps with 10 s segments. The epoch numbers the files, so
        // epoch 2 gives ids such as 002-000001.
        SegmentedCaptureWriter::Configuration configuration{directory(), 1920, 1080, 30, 10.0, epoch};
        writer = SegmentedCaptureWriter::create(
            configuration, queue, [this](const SegmentRecord& record) { records.push_back(record); },
            [this](const std::string& message) { failures.push_back(message); },
            FakeSegmentEncoder::factoryReturning(encoder));
    }

    std::string directory() const { return (temporary.path() / "segments").string(); }
    std::vector<std::string> filesOnDisk() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TemporaryDirectory temporary;
    // Drained by hand, so the test sees what happens before and after each hop.
    std::shared_ptr<ManualTaskQueue> queue = ManualTaskQueue::create(std::make_shared<ManualClock>());
    std::shared_ptr<FakeSegmentEncoder> encoder;
    std::shared_ptr<SegmentedCaptureWriter> writer;
    std::vector<SegmentRecord> records;
    std::vector<std::string> failures;
};

TEST(SegmentedCaptureWriterNaming, BitRateIsFourBitsPerPixelWithinTwoToTwelveMegabits) {
    struct Case {
        std::int64_t width, height, bitRate;
    };
    // 1920 x 1080 gives 2,073,600 pixels * 4 = 8,294,400. 3840 x 2160 gives 33,177,600 * 4, which
    // is capped at 12,000,000. The int64 maximum times 2 would overflow if the sides were not
    // clamped first.
    for (const Case& c : {Case{1920, 1080, 8'294'400}, Case{640, 480, 2'000'000}, Case{3840, 2160, 12'000'000},
                          Case{0, 0, 2'000'000}, Case{std::numeric_limits<std::int64_t>::max(), 2, 12'000'000}}) {
        EXPECT_EQ(SegmentedCaptureWriter::averageBitRate(c.width, c.height), c.bitRate) << c.width << "x" << c.height;
    }
}

// Creating the writer only creates the directory and chooses the settings. The encoder starts with
// the first frame, and no file appears before then.
TEST_F(SegmentedCaptureWriterTest, SetUpAsksForTheConfiguredStreamAndWritesNoFile) {
    EXPECT_EQ(encoder->settings(), (SegmentEncoderSettings{1920, 1080, 8'294'400, 30, 10.0}));
    EXPECT_TRUE(filesOnDisk().empty());
    EXPECT_EQ(writer->initializationPath(), (fs::path(directory()) / "init-001.mp4").string());
    EXPECT_EQ(encoder->startCount(), 0);
}

TEST_F(SegmentedCaptureWriterTest, SegmentsAreLaidEndToEndFromTheFirstFrameEpoch) {
    ASSERT_TRUE(writer->append(frameAt(50.0), 1000.0));
    ASSERT_TRUE(writer->append(frameAt(50.5), 1000.5));
    EXPECT_EQ(encoder->sessionStart(), MediaTime::fromSeconds(50.0, 600));
    // These calls stand for the encoder's thread: each block is only posted, which the checks
    // before runUntilIdle confirm.
    encoder->emitInitialization("INIT");
    // The arguments are the bytes, the duration and the reported start in seconds.
    encoder->emitMedia("SEGMENT-ONE", 10.0, 0.0);
    encoder->emitMedia("SEGMENT-2", 9.5, 10.0);
    // Nothing is handled on the encoder's thread; it all waits for the callback queue.
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(writer->initializationWritten());
    queue->runUntilIdle();

    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, "001-000001");
    EXPECT_EQ(records[1].id, "001-000002");
    // The first frame's epoch of 1000 starts the timeline. Its media time of 50 s plays no part in
    // the record times.
    EXPECT_DOUBLE_EQ(records[0].startedAt, 1000.0);
    EXPECT_DOUBLE_EQ(records[0].endedAt, 1010.0);
    EXPECT_DOUBLE_EQ(records[1].startedAt, 1010.0);
    // The second segment starts where the first ended, at 1010, and runs 9.5 s to 1019.5.
    EXPECT_DOUBLE_EQ(records[1].endedAt, 1019.5);
    EXPECT_DOUBLE_EQ(records[1].durationSeconds, 9.5);
    EXPECT_EQ(records[0].path, (fs::path(directory()) / "001-000001.m4s").string());
    EXPECT_EQ(records[1].initializationPath, writer->initializationPath());
    // "SEGMENT-ONE" is 11 bytes.
    EXPECT_EQ(records[0].byteCount, 11);
    EXPECT_EQ(records[1].width, 1920);
    EXPECT_EQ(records[1].height, 1080);
    EXPECT_EQ(records[1].codec, "h264");
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{"001-000001.m4s", "001-000002.m4s", "init-001.mp4"}));
    EXPECT_EQ(testing::readWholeFile(writer->initializationPath()), "INIT");
    EXPECT_EQ(testing::readWholeFile(records[1].path), "SEGMENT-2");
    EXPECT_EQ(writer->appendedFrameCount(), 2);
    EXPECT_EQ(writer->lastFrameEpoch(), 1000.5);
    EXPECT_EQ(writer->lastFramePTS(), MediaTime::fromSeconds(50.5, 600));
}

TEST_F(SegmentedCaptureWriterTest, SegmentsWithoutAPositiveFiniteDurationAreDroppedWithoutASequenceNumber) {
    ASSERT_TRUE(writer->append(frameAt(0), 1000.0));
    encoder->emitInitialization("INIT");
    // Zero, no report, an empty track list, an infinite or invalid duration, and a negative one
    // are each dropped.
    encoder->emitMedia("zero", 0.0, 0.0);
    encoder->emitMediaWithReport("no report", std::nullopt);
    encoder->emitMediaWithReport("no track report", SegmentReport{});
    encoder->emitMediaWithReport("infinite", SegmentReport{{{MediaTime::positiveInfinity(), MediaTime::zero()}}});
    encoder->emitMediaWithReport("invalid", SegmentReport{{{MediaTime::invalid(), MediaTime::zero()}}});
    encoder->emitMedia("negative", -1.0, 0.0);
    encoder->emitMedia("real", 2.0, 0.0);
    queue->runUntilIdle();

    // Only "real" is kept. It is numbered 000001 because the dropped blocks took no number.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, "001-000001");
    EXPECT_DOUBLE_EQ(records[0].startedAt, 1000.0);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{"001-000001.m4s", "init-001.mp4"}));
}

TEST_F(SegmentedCaptureWriterTest, MediaBeforeInitializationIsReportedAndMediaBeforeAnyFrameIsIgnored) {
    // No frame has been appended, so the initialization segment is written but the media block is
    // dropped without a failure.
    encoder->emitInitialization("INIT");
    encoder->emitMedia("before any frame", 1.0, 0.0);
    queue->runUntilIdle();
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(failures.empty());

    makeWriter(2);
    ASSERT_TRUE(writer->append(frameAt(0), 1000.0));
    // This block arrives before any initialization, so it is reported and takes no number. "fine"
    // therefore becomes 002-000001.
    encoder->emitMedia("too early", 1.0, 0.0);
    encoder->emitInitialization("INIT");
    encoder->emitMedia("fine", 1.0, 0.0);
    queue->runUntilIdle();
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "A media segment arrived before its initialization segment; dropping it."}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, "002-000001");
}

TEST_F(SegmentedCaptureWriterTest, UnwritableFilesAreReportedAndAFailedSegmentUsesUpItsNumber) {
    // A directory in the way makes the rename over it fail.
    fs::create_directories(fs::path(directory()) / "init-001.mp4");
    // This also blocks the first media segment's name, so block number 1 fails even after the
    // initialization succeeds.
    fs::create_directories(fs::path(directory()) / "001-000001.m4s");
    ASSERT_TRUE(writer->append(frameAt(0), 1000.0));
    encoder->emitInitialization("INIT");
    queue->runUntilIdle();
    EXPECT_THAT(failures, ElementsAre(StartsWith("Could not write the capture initialization segment: ")));
    // The flag stays false after the failed write, so media would be refused until an
    // initialization succeeds.
    EXPECT_FALSE(writer->initializationWritten());

    // With the blocker gone, the second initialization block is written.
    fs::remove(fs::path(directory()) / "init-001.mp4");
    encoder->emitInitialization("INIT");
    encoder->emitMedia("lost", 4.0, 0.0);
    encoder->emitMedia("kept", 3.0, 4.0);
    queue->runUntilIdle();
    EXPECT_THAT(failures, ElementsAre(StartsWith("Could not write the capture initialization segment: "),
                                      StartsWith("Could not write capture segment 001-000001: ")));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, "001-000002");
    // The lost segment's duration is not counted.
    EXPECT_DOUBLE_EQ(records[0].startedAt, 1000.0);
    // "kept" is 3 s long and starts at 1000, because the 4 s of "lost" were never added.
    EXPECT_DOUBLE_EQ(records[0].endedAt, 1003.0);
}

TEST_F(SegmentedCaptureWriterTest, TimelineDriftIsLoggedOnceAndNeverMovesTheRecord) {
    ASSERT_TRUE(writer->append(frameAt(0), 1000.0));
    encoder->emitInitialization("INIT");
    encoder->emitMedia("a", 10.0, 3.0);   // the first reported start is the reference
    // Reported offset 13.4 - 3.0 = 10.4 against a timeline offset of 10.0.
    encoder->emitMedia("b", 10.0, 13.4);  // 0.4 s off: tolerated
    // Reported offset 23.6 - 3.0 = 20.6 against 20.0, which gives 0.6.
    encoder->emitMedia("c", 10.0, 23.6);  // 0.6 s off
    ::testing::internal::CaptureStderr();
    queue->runUntilIdle();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_THAT(log, HasSubstr("Segment 001-000003 timeline drift 0.600s"));
    // Searching past the first match finds no second drift line, so only segment c was logged.
    EXPECT_EQ(log.find("timeline drift", log.find("timeline drift") + 1), std::string::npos) << log;
    ASSERT_EQ(records.size(), 3u);
    // The record keeps the accumulated start of 1020, not the reported offset of 20.6 s.
    EXPECT_DOUBLE_EQ(records[2].startedAt, 1020.0);
    EXPECT_DOUBLE_EQ(records[2].endedAt, 1030.0);
}

TEST_F(SegmentedCaptureWriterTest, AppendDropsWhatTheInputCannotTakeAndIgnoresTimelessFrames) {
    // Invalid and indefinite times are refused before any start, as the zero start count shows.
    EXPECT_FALSE(writer->append(SampleBuffer{frameAt(0).pixelBuffer, MediaTime::invalid(), true}, 1000.0));
    EXPECT_FALSE(writer->append(SampleBuffer{frameAt(0).pixelBuffer, MediaTime::indefinite(), true}, 1000.0));
    EXPECT_EQ(encoder->startCount(), 0);

    ASSERT_TRUE(writer->append(frameAt(1.0), 1000.0));
    // While the fake's input is not ready, frames are counted as dropped and are not given to the
    // encoder.
    encoder->setReady(false);
    EXPECT_FALSE(writer->append(frameAt(1.1), 1000.1));
    EXPECT_FALSE(writer->append(frameAt(1.2), 1000.2));
    encoder->setReady(true);
    ASSERT_TRUE(writer->append(frameAt(1.3), 1000.3));
    EXPECT_EQ(writer->appendedFrameCount(), 2);
    EXPECT_EQ(writer->droppedFrameCount(), 2);
    EXPECT_EQ(writer->lastFrameEpoch(), 1000.3);
    EXPECT_EQ(encoder->appendedSamples().size(), 2u);
    EXPECT_EQ(encoder->startCount(), 1);
}

TEST_F(SegmentedCaptureWriterTest, EncoderFaultsAreThrownWithTheirDetail) {
    // The thrown detail is the error's domain, code and text after the fixed prefix.
    encoder->failNextStart(std::make_exception_ptr(PlatformError("FFmpeg", -22, "Invalid argument")));
    EXPECT_THAT([&] { writer->append(frameAt(0), 1000.0); },
                throwsWriterFailure("startWriting failed: FFmpeg -22: Invalid argument"));

    makeWriter(2);
    ASSERT_TRUE(writer->append(frameAt(0), 1000.0));
    encoder->rejectAppends(std::make_exception_ptr(PlatformError("FFmpeg", 1, "wrong pixel format")));
    EXPECT_THAT([&] { writer->append(frameAt(1), 1001.0); },
                throwsWriterFailure("append rejected: FFmpeg 1: wrong pixel format"));

    encoder->fail(std::make_exception_ptr(PlatformError("FFmpeg", -5, "I/O error")));
    EXPECT_THAT([&] { writer->append(frameAt(2), 1002.0); },
                throwsWriterFailure("writer status 3: FFmpeg -5: I/O error"));
    // Neither the rejected frame nor the one refused for its status is counted.
    EXPECT_EQ(writer->appendedFrameCount(), 1);
}

TEST_F(SegmentedCaptureWriterTest, FinishingANeverStartedWriterCompletesThroughTheQueueAndWritesNothing) {
    int completions = 0;
    writer->finish([&] { ++completions; });
    EXPECT_EQ(completions, 0);  // never inside the caller's own call
    // Exactly one queued task ran: the posted completion.
    EXPECT_EQ(queue->runUntilIdle(), 1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(encoder->finishCount(), 0);
    // Finishing an unstarted writer still marks it finished, so this append is refused without
    // starting the encoder.
    EXPECT_FALSE(writer->append(frameAt(0), 1000.0));
    EXPECT_EQ(encoder->startCount(), 0);
    writer->finish([&] { ++completions; });
    queue->runUntilIdle();
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(filesOnDisk().empty());
}

TEST_F(SegmentedCaptureWriterTest, FinishDeliversTheLastSegmentsBeforeItsSingleCompletion) {
    ASSERT_TRUE(writer->append(frameAt(0), 1000.0));
    encoder->emitInitialization("INIT");
    std::vector<std::string> order;
    writer->finish([&] { order.push_back("completion after " + std::to_string(records.size())); });
    EXPECT_FALSE(writer->append(frameAt(1), 1001.0));
    // This completion is posted at once, so it runs before the first one, which waits for
    // completeFinish.
    writer->finish([&] { order.push_back("second finish"); });  // already finished: completes on its own
    encoder->emitMedia("last", 1.0, 0.0);
    // The media block is posted before the finish callback, so the first completion sees one
    // record.
    encoder->completeFinish();
    EXPECT_TRUE(order.empty());
    queue->runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"second finish", "completion after 1"}));
    EXPECT_EQ(encoder->finishCount(), 1);
    EXPECT_TRUE(failures.empty());
}

TEST_F(SegmentedCaptureWriterTest, AFailedFinishIsReportedBeforeTheCompletionEvenWhenTheWriterIsGone) {
    ASSERT_TRUE(writer->append(frameAt(0), 1000.0));
    int completions = 0;
    writer->finish([&] {
        ++completions;
        EXPECT_EQ(failures.size(), 1u);
    });
    // The encoder's finish callback holds copies of onFailure and the queue, so the failure and
    // the completion still arrive.
    writer.reset();
    // Finishing with an error leaves the status short of completed, which produces the failure
    // message.
    encoder->completeFinish(std::make_exception_ptr(PlatformError("FFmpeg", -28, "No space left on device")));
    queue->runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "Finalizing the capture stream failed: FFmpeg -28: No space left on device"}));
}

TEST_F(SegmentedCaptureWriterTest, CancelDropsQueuedSegmentsAndNeverCompletes) {
    ASSERT_TRUE(writer->append(frameAt(0), 1000.0));
    encoder->emitInitialization("INIT");
    queue->runUntilIdle();
    // This block is queued before the cancel. cancel sets the cancelled flag, so the handler drops
    // it when the queue runs.
    encoder->emitMedia("queued before the cancel", 1.0, 0.0);
    writer->cancel();
    queue->runUntilIdle();
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(encoder->cancelCount(), 1);
    EXPECT_FALSE(writer->append(frameAt(1), 1001.0));
    // A second cancel does nothing, as the unchanged cancel count shows.
    writer->cancel();
    EXPECT_EQ(encoder->cancelCount(), 1);

    makeWriter(2);
    writer->cancel();  // never started: the encoder is not touched
    EXPECT_EQ(encoder->cancelCount(), 0);
}

TEST(SegmentedCaptureWriterSetUp, EncoderAndDirectoryFailuresFailCreation) {
    testing::TemporaryDirectory temporary;
    const auto refusing = [](const SegmentEncoderSettings&) -> std::shared_ptr<SegmentEncoder> {
        // The factory's error passes through create unchanged, before any directory is made.
        throw HalvexNativeError::writerFailed(SegmentEncoderMessage::videoInputRejected);
    };
    const auto queue = ManualTaskQueue::create(std::make_shared<ManualClock>());
    SegmentedCaptureWriter::Configuration configuration{temporary.file("segments"), 640, 480, 30, 2.0, 1};
    EXPECT_THAT([&] { SegmentedCaptureWriter::create(configuration, queue, nullptr, nullptr, refusing); },
                throwsWriterFailure("AVAssetWriter rejected its H.264 video input."));

    // A regular file stands where a parent directory must be, so create_directories fails and
    // create throws PlatformError.
    testing::writeWholeFile(temporary.file("file"), "x");
    configuration.directory = temporary.file("file") + "/segments";
    const auto encoder = std::make_shared<FakeSegmentEncoder>(SegmentEncoderSettings{});
    EXPECT_THROW(SegmentedCaptureWriter::create(configuration, queue, nullptr, nullptr,
                                                FakeSegmentEncoder::factoryReturning(encoder)),
                 PlatformError);
}

}  // namespace
}  // namespace halvex
