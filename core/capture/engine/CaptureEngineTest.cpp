/*
 * Tests a capture engine end to end: it is driven through the shared fixture's fake stream, fake
 * segment encoders and a manual clock and task queue. Each scripted step runs the queue until
 * idle, so the events collected through the engine's callback can be checked in order right after
 * each call. The tests cover start and status reporting, frame timing and the measured rate,
 * previews, stall detection, stream restarts and stopping. They also cover rolling eviction with
 * trade pinning, writer fault recycling, manifest write failures, on-trade recording and frame
 * observers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "core/capture/engine/CaptureEngineTestFixture.h"
#include "core/imaging/JPEGCodec.h"
#include "core/support/HalvexNativeError.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::CaptureEngineTest;
using testing::failureWhose;
using testing::startEpoch;
namespace fs = std::filesystem;

TEST_F(CaptureEngineTest, StartReportsBufferingAndBuildsTheStreamForTheSource) {
    make();
    EXPECT_EQ(engine->status().phase, CapturePhase::arming);
    const auto status = engine->start();
    EXPECT_EQ(status.phase, CapturePhase::buffering);
    EXPECT_EQ(status.sourceId, "window:7");
    EXPECT_EQ(status.sourceName, "Chart");
    EXPECT_EQ(status.startedAt, "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(status.outputDirectory, (directory.path() / "out").string());
    EXPECT_EQ(status.bufferSeconds, 180);
    EXPECT_EQ(status.fps, 30);
    EXPECT_FALSE(status.lastFrameAt);
    EXPECT_EQ(status.measuredFps, 0);
    // Start emits exactly one Status event and nothing else.
    EXPECT_EQ(names(take()), (std::vector<std::string>{"Status"}));

    const auto stream = streams->latest();
    EXPECT_EQ(stream->configuration.width, 64);
    EXPECT_EQ(stream->configuration.fps, 30);
    // Width, rate and queue depth come from the resolved source and the default configuration.
    EXPECT_EQ(stream->configuration.queueDepth, 6);
    EXPECT_TRUE(fs::is_directory(directory.path() / "out" / "manifests"));
    EXPECT_EQ(engine->segmentDirectory(),
              directory.path() / "out" / "segments" / "capture-0A1B2C3D-0000-4000-8000-000000000001");
    EXPECT_TRUE(fs::is_directory(engine->segmentDirectory()));
    EXPECT_EQ(encoderCount(), 0u);  // the writer waits for the first frame

    // A second start on a running engine is refused with the engine's own error type.
    EXPECT_THROW(engine->start(), HalvexNativeError);
}

TEST_F(CaptureEngineTest, AStreamThatRefusesToStartLeavesNothingRunning) {
    make();
    // The next stream the factory makes throws on start, so start() must undo its own setup.
    streams->nextStreamStartError = std::make_exception_ptr(std::runtime_error("no window"));
    EXPECT_THROW(engine->start(), std::runtime_error);
    EXPECT_TRUE(streams->latest()->detached());
    // The failed start leaves the phase at arming, the stream detached and no events emitted.
    EXPECT_EQ(engine->status().phase, CapturePhase::arming);
    EXPECT_TRUE(take().empty());
}

TEST_F(CaptureEngineTest, FramesAreTimedFromTheFirstFramesWallClockAndCounted) {
    makeAndStart();
    take();
    clock->advance(3);  // the wall clock is read once, at the first frame
    frame(10.0);
    frame(10.5);
    auto status = engine->status();
    EXPECT_EQ(status.framesCaptured, 2);
    // 3 s of wall clock at the first frame, plus the second frame's 0.5 s media offset, gives
    // startEpoch + 3.5.
    EXPECT_DOUBLE_EQ(*status.lastFrameAt, startEpoch + 3.5);
    // Two frames 0.5 s apart measure 2 frames a second.
    EXPECT_EQ(status.measuredFps, 2);

    // Invalid or non-numeric times and incomplete frames change no counter.
    SampleBuffer invalid;
    // This sample has a pixel buffer but no presentation time set, so it is dropped uncounted.
    invalid.pixelBuffer = PixelBuffer::create(64, 36);
    streams->latest()->deliver(invalid);
    invalid.presentationTime = MediaTime::positiveInfinity();
    streams->latest()->deliver(invalid);
    // The false flag delivers an incomplete frame at 11.0, which is also left uncounted.
    streams->latest()->deliverFrame(11.0, false);
    status = engine->status();
    EXPECT_EQ(status.framesCaptured, 2);
    EXPECT_DOUBLE_EQ(*status.lastFrameAt, startEpoch + 3.5);

    // 120 more frames 40 ms apart: the rate comes from the newest 90 only.
    for (int i = 1; i <= 120; ++i) streams->latest()->deliverFrame(10.5 + i * 0.04);
    status = engine->status();
    EXPECT_EQ(status.framesCaptured, 122);
    // The newest 90 frames are 0.04 s apart, so the rate is 1 / 0.04 = 25.
    EXPECT_EQ(status.measuredFps, 25);
    ASSERT_GE(encoderCount(), 1u);
    // Every counted frame reached the first writer: 2 + 120 = 122 samples.
    EXPECT_EQ(encoder(0)->appendedSamples().size(), 122u);
}

// A client sees the measured rate long before the first segment is finished.
TEST_F(CaptureEngineTest, WhileFramesArriveTheStatusGoesOutOnceASecondWithTheMeasuredRate) {
    makeAndStart();
    // Previews are switched off so that only Status events come from the frames.
    engine->setPreviewEnabled(false);
    take();
    for (int i = 0; i < 20; ++i) {  // 8 frames a second for 2.5 s
        clock->advance(0.125);
        frame(i * 0.125);
    }
    const auto statuses = only<captureevent::Status>(take());
    ASSERT_EQ(statuses.size(), 2u);  // at 1.0 s and 2.0 s after the start
    // By clock 2.0 the frames at 0.125 through 2.0 have arrived, which is 16 frames.
    EXPECT_EQ(statuses.back().status.framesCaptured, 16);
    // Frames 0.125 s apart measure 8 frames a second.
    EXPECT_NEAR(statuses.back().status.measuredFps, 8, 0.01);
    advance(1.5);  // no frames, no periodic status
    EXPECT_TRUE(only<captureevent::Status>(take()).empty());
}

TEST_F(CaptureEngineTest, PreviewsStartAtIndexOneAndAreRateLimitedScaledAndSwitchable) {
    // With a 1280 by 720 source the previews below come out at half size.
    make({}, 1280, 720);
    engine->start();
    take();
    // Before any frame there is no image to encode.
    EXPECT_EQ(engine->captureDiagnosticFrame(), std::nullopt);
    frame(0);
    frame(0.3);   // too soon
    frame(0.5);   // due
    const auto previews = only<captureevent::Preview>(take());
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0].frame.frameIndex, 1);
    EXPECT_EQ(previews[1].frame.frameIndex, 2);
    EXPECT_EQ(previews[0].frame.sourceId, "window:7");
    EXPECT_EQ(previews[0].frame.width, 640);
    EXPECT_EQ(previews[0].frame.height, 360);
    // The preview times differ by the frames' media-time difference of 0.5 s.
    EXPECT_NEAR(previews[1].frame.capturedAt - previews[0].frame.capturedAt, 0.5, 1e-6);
    const auto jpeg = engine->captureDiagnosticFrame();
    ASSERT_TRUE(jpeg);
    // The diagnostic frame is a JPEG of the preview size.
    const auto image = JPEGCodec::decode(*jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 640);

    engine->setPreviewEnabled(false);
    frame(1.0);
    EXPECT_TRUE(only<captureevent::Preview>(take()).empty());
    // With previews off, the diagnostic frame stays the last JPEG that was made.
    EXPECT_EQ(engine->captureDiagnosticFrame(), jpeg);
}

// Each case sets the uptime of the single frame and whether a stall is expected at uptime 6.
struct StallCase {
    double firstFrameAt;  // uptime of the only frame; health ticks come every 2 s
    bool stalledAtSix;
};

// Runs the stall test once for each StallCase.
class StallEdge : public CaptureEngineTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallEdge, MoreThanFourSecondsWithoutAFrameIsOneStallUntilTheNextFrame) {
    makeAndStart();
    clock->advance(GetParam().firstFrameAt);
    frame(0);
    take();
    while (clock->uptime() < 6) advance(std::min(2.0, 6 - clock->uptime()));
    auto seen = take();
    if (!GetParam().stalledAtSix) {
        EXPECT_TRUE(seen.empty());  // a gap of exactly 4.0 s
        return;
    }
    EXPECT_EQ(names(seen), (std::vector<std::string>{"Failure", "Status"}));
    // A frame at uptime 1.9 leaves a gap of 6 - 1.9 = 4.1 s at the tick at 6, and the gap appears
    // in the message.
    EXPECT_EQ(only<captureevent::Failure>(seen)[0].message, "No frames for 4.1s from Chart.");
    const auto stalledStatus = only<captureevent::Status>(seen)[0].status;
    EXPECT_EQ(stalledStatus.phase, CapturePhase::stalled);
    EXPECT_TRUE(stalledStatus.stalled);
    EXPECT_EQ(stalledStatus.message, "No frames for 4.1s from Chart.");

    advance(2);  // still stalled: nothing new
    advance(2);
    EXPECT_TRUE(take().empty());

    // A frame ends the stall with one Status: back to buffering, not stalled, message cleared.
    frame(10.5);
    seen = take();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"Status"}));
    const auto recovered = only<captureevent::Status>(seen)[0].status;
    EXPECT_FALSE(recovered.stalled);
    EXPECT_EQ(recovered.phase, CapturePhase::buffering);
    EXPECT_FALSE(recovered.message);
}

// A frame at 2.0 gives a gap of exactly 4.0 s, which is no stall; a frame at 1.9 gives 4.1 s,
// which is a stall.
INSTANTIATE_TEST_SUITE_P(Gaps, StallEdge, ::testing::Values(StallCase{2.0, false}, StallCase{1.9, true}));

TEST_F(CaptureEngineTest, AStreamFailureRestartsTheStreamOnceAfterAPause) {
    makeAndStart();
    frame(0);
    take();
    const auto firstStream = streams->latest();
    // The failure is reported at once with a Failure and an error Status. The restart count goes
    // up and the old stream is detached, but the new stream is only made after the pause.
    firstStream->failWith(std::make_exception_ptr(std::runtime_error("window destroyed")));
    auto seen = take();
    ASSERT_EQ(names(seen), (std::vector<std::string>{"Failure", "Status"}));
    const std::string reason = only<captureevent::Failure>(seen)[0].message;
    EXPECT_THAT(reason, HasSubstr("window destroyed"));
    EXPECT_EQ(only<captureevent::Status>(seen)[0].status.phase, CapturePhase::error);
    EXPECT_EQ(engine->status().restartCount, 1);
    EXPECT_EQ(streams->made(), 1u);
    EXPECT_TRUE(firstStream->detached());

    advance(0.9);
    EXPECT_EQ(streams->made(), 1u);  // the pause runs on the engine's clock
    // At 1.0 s of engine clock the second stream is made and started.
    advance(0.1);
    ASSERT_EQ(streams->made(), 2u);
    EXPECT_TRUE(streams->latest()->running());
    seen = take();
    ASSERT_EQ(names(seen), (std::vector<std::string>{"Status"}));
    // The restart status carries the earlier failure message after a fixed prefix.
    EXPECT_EQ(only<captureevent::Status>(seen)[0].status.message, "Capture stream restarted after: " + reason);
    EXPECT_EQ(only<captureevent::Status>(seen)[0].status.phase, CapturePhase::buffering);

    // A late report from the replaced stream does not start a second restart.
    firstStream->reportLate(std::make_exception_ptr(std::runtime_error("late")));
    // The late error from the detached stream is ignored, so the stream count and restart count
    // stay the same.
    advance(1);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(streams->made(), 2u);
    EXPECT_EQ(engine->status().restartCount, 1);

    // A restart whose stream refuses to start leaves the engine in error, without a stream.
    streams->nextStreamStartError = std::make_exception_ptr(std::runtime_error("still gone"));
    streams->latest()->failWith(std::make_exception_ptr(std::runtime_error("gone again")));
    settle();
    // The pause passes and the restart attempt fails, giving a second Failure after the one for
    // "gone again".
    advance(1);
    seen = take();
    const auto failures = only<captureevent::Failure>(seen);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_THAT(failures[1].message, StartsWith("Could not restart the capture stream: "));
    EXPECT_EQ(engine->status().phase, CapturePhase::error);
    EXPECT_EQ(engine->status().restartCount, 2);
    advance(2);
    // A failed restart is not retried, so three streams were made in all.
    EXPECT_EQ(streams->made(), 3u);  // one attempt per failure
}

TEST_F(CaptureEngineTest, AStreamFailureWhileStoppingIsIgnored) {
    makeAndStart();
    frame(0);
    const auto stream = streams->latest();
    take();
    // stop() runs on another thread because it blocks until the writer's finish completes, and
    // this thread drives that finish.
    auto stopping = std::async(std::launch::async, [this] { return engine->stop(); });
    // stop() is past the stream and waits for the writer's drain.
    ASSERT_TRUE(queue->runUntil([&] { return encoder(0)->finishPending(); }));
    ASSERT_TRUE(stream->detached());
    // This error arrives after stop() detached the stream, so it must not schedule a restart.
    stream->reportLate(std::make_exception_ptr(std::runtime_error("late")));  // already in flight
    advance(1.5);
    EXPECT_EQ(streams->made(), 1u);
    // Completing the drain lets stop() return.
    encoder(0)->completeFinish();
    ASSERT_TRUE(queue->runUntil([&] { return stopping.wait_for(0s) == std::future_status::ready; }));
    const auto status = stopping.get();
    // Marks the engine as stopped so TearDown does not stop it a second time.
    stopped = true;
    EXPECT_EQ(status.phase, CapturePhase::idle);
    // The late stream error left the restart count at zero.
    EXPECT_EQ(status.restartCount, 0);
    EXPECT_TRUE(only<captureevent::Failure>(take()).empty());
}

TEST_F(CaptureEngineTest, RollingModeEvictsOldSegmentsPinsTradesAndCompletesAfterThePostRoll) {
    StartCaptureConfiguration configuration;
    configuration.bufferSeconds = 10;
    configuration.segmentSeconds = 5;
    makeAndStart(configuration);
    frame(0);
    const double e = startEpoch;
    for (int i = 0; i < 4; ++i) segment(0, 5);  // [e, e+5] … [e+15, e+20]
    const auto first = engine->segmentDirectory() / "001-000001.m4s";
    // The newest end is e+20 and the buffer is 10 s. The first segment ended at e+5, which is more
    // than 10 s earlier, so it is gone; the second ended at e+10 and is kept.
    EXPECT_FALSE(fs::exists(first));  // ended more than 10 s before the newest end
    EXPECT_TRUE(fs::exists(engine->segmentDirectory() / "001-000002.m4s"));
    EXPECT_TRUE(fs::exists(engine->segmentDirectory() / "init-001.mp4"));
    // Three of the four segments remain indexed.
    EXPECT_EQ(engine->status().segmentCount, 3);
    take();

    // A 3 s pre-roll before e+17 pins from e+14, so it takes segments [e+10, e+15] and [e+15,
    // e+20].
    auto marked = engine->markTrade("T/1", e + 17, 3);  // pins from e+14
    EXPECT_EQ(marked.status.phase, CapturePhase::inTrade);
    EXPECT_EQ(marked.status.activeTradeId, "T/1");
    EXPECT_EQ(rawValue(marked.manifest.status), "active");
    EXPECT_EQ(marked.manifest.segments.size(), 2u);
    // Per the expected path, the slash in the trade id becomes a dash in the manifest file name.
    EXPECT_EQ(marked.manifest.manifestPath, (directory.path() / "out" / "manifests" / "T-1-8d4c6256.json").string());
    EXPECT_EQ(names(take()), (std::vector<std::string>{"TradeMarked", "Status"}));

    // A 6 s post-roll after e+19 runs through e+25, beyond the newest end at e+20, so the trade
    // waits in post-roll.
    auto ended = engine->endTrade("T/1", e + 19, 6);  // through e+25, beyond the newest end
    EXPECT_EQ(ended.status.phase, CapturePhase::postRoll);
    EXPECT_EQ(rawValue(ended.manifest.status), "post-roll");
    EXPECT_EQ(names(take()), (std::vector<std::string>{"TradeMarked", "Status"}));

    segment(0, 5);  // [e+20, e+25] reaches the end of the post-roll
    const auto seen = take();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"SegmentFinalized", "TradeCompleted", "Status"}));
    const auto completed = only<captureevent::TradeCompleted>(seen)[0].manifest;
    EXPECT_EQ(rawValue(completed.status), "ready");
    // The trade holds segments 3, 4 and 5, covering e+10 to e+25.
    ASSERT_EQ(completed.segments.size(), 3u);
    EXPECT_EQ(completed.segments.front().id, "001-000003");
    // The full 3 s pre-roll was available because segment 3 starts at e+10, before e+14.
    EXPECT_DOUBLE_EQ(completed.effectivePreRollSeconds, 3);
    EXPECT_FALSE(completed.hasGaps);
    EXPECT_EQ(only<captureevent::Status>(seen)[0].status.phase, CapturePhase::buffering);

    // The completed trade keeps pinning its old segments until it is released.
    for (int i = 0; i < 3; ++i) segment(0, 5);
    EXPECT_TRUE(fs::exists(completed.segments.front().path));
    // Releasing succeeds only once; a second release of the same id returns false.
    EXPECT_TRUE(engine->releaseTrade("T/1"));
    EXPECT_FALSE(engine->releaseTrade("T/1"));
    // Once the trade is released, the next segment lets eviction remove the old segment.
    segment(0, 5);
    EXPECT_FALSE(fs::exists(completed.segments.front().path));
    EXPECT_TRUE(fs::exists(completed.manifestPath));  // manifests are never deleted

    // Ending an id that was never marked throws.
    EXPECT_THROW(engine->endTrade("unknown", e, 1), HalvexNativeError);
}

TEST_F(CaptureEngineTest, EndingATradeAlreadyCoveredCompletesItAtOnce) {
    makeAndStart();
    frame(0);
    // One segment covers e to e+10.
    segment(0, 10);
    engine->markTrade("a", startEpoch + 2, 1);
    take();
    // Ending at e+4 with a 5 s post-roll needs media through e+9, which is already written, so the
    // manifest is ready at once.
    const auto ended = engine->endTrade("a", startEpoch + 4, 5);
    EXPECT_EQ(rawValue(ended.manifest.status), "ready");
    EXPECT_EQ(names(take()), (std::vector<std::string>{"TradeCompleted", "Status"}));
}

TEST_F(CaptureEngineTest, AWriterFaultRecyclesTheWriterAndItsInitializationGoesWithItsLastSegment) {
    StartCaptureConfiguration configuration;
    configuration.bufferSeconds = 4;
    configuration.segmentSeconds = 2;
    makeAndStart(configuration);
    frame(0);
    segment(0, 2);
    // An encoder that is not ready drops the frame and counts the drop.
    onQueue([&] { encoder(0)->setReady(false); });
    frame(0.1);
    EXPECT_EQ(engine->status().framesDropped, 1);
    take();

    // A rejected append is a writer fault: the writer is cancelled, reported and replaced after a
    // back-off.
    onQueue([&] { encoder(0)->rejectAppends(std::make_exception_ptr(std::runtime_error("bad frame"))); });
    frame(0.2);
    auto seen = take();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"Failure", "Status"}));
    const auto failure = only<captureevent::Failure>(seen)[0].message;
    EXPECT_THAT(failure, AllOf(StartsWith("Encoder restarted after a fault: "), HasSubstr("append rejected")));
    const auto status = only<captureevent::Status>(seen)[0].status;
    EXPECT_EQ(status.restartCount, 1);
    EXPECT_EQ(status.framesDropped, 1);  // the replaced writer's drops still count
    EXPECT_EQ(status.phase, CapturePhase::error);    // until a writer has written again
    EXPECT_EQ(encoder(0)->cancelCount(), 1);
    EXPECT_EQ(encoderCount(), 1u);

    frame(0.3);  // within the half-second back-off: not written, counted
    EXPECT_EQ(encoderCount(), 1u);
    EXPECT_EQ(engine->status().framesDropped, 2);
    // The frame at 0.7, 0.5 s after the faulting frame at 0.2, creates the second writer and is
    // its first sample.
    frame(0.7);
    ASSERT_EQ(encoderCount(), 2u);
    EXPECT_EQ(encoder(1)->appendedSamples().size(), 1u);
    segment(1, 2);
    // Writer 1's segment is still indexed, so its initialization segment stays.
    EXPECT_TRUE(fs::exists(engine->segmentDirectory() / "init-001.mp4"));
    segment(1, 2);
    // More 2 s segments from the new writer push the first writer's only segment out of the 4 s
    // buffer, and its initialization segment goes with it.
    segment(1, 2);
    segment(1, 2);
    EXPECT_FALSE(fs::exists(engine->segmentDirectory() / "001-000001.m4s"));
    EXPECT_FALSE(fs::exists(engine->segmentDirectory() / "init-001.mp4"));
    EXPECT_TRUE(fs::exists(engine->segmentDirectory() / "init-002.mp4"));

    take();

    // A media segment the current writer cannot write recycles that writer too.
    fs::create_directory(engine->segmentDirectory() / "002-000005.m4s");
    onQueue([&] { encoder(1)->emitMedia("y", 2, 0); });
    seen = take();
    EXPECT_THAT(only<captureevent::Failure>(seen),
                ElementsAre(failureWhose(StartsWith("Encoder restarted after a fault: Could not write capture segment "
                                                    "002-000005: "))));
    EXPECT_EQ(engine->status().restartCount, 2);
    EXPECT_EQ(encoderCount(), 2u);  // the next one waits for its back-off
}

TEST_F(CaptureEngineTest, AManifestThatCannotBeWrittenRollsTheCompletionBack) {
    makeAndStart();
    frame(0);
    segment(0, 10);
    engine->markTrade("t", startEpoch + 5, 1);
    // A post-roll of 2 s after e+12 runs through e+14, past the segment's end at e+10, so the
    // trade is in post-roll.
    engine->endTrade("t", startEpoch + 12, 2);
    take();

    // The manifests folder turns into a file: every manifest write fails.
    const auto manifests = directory.path() / "out" / "manifests";
    // The real manifests folder is kept aside so it can be put back below.
    fs::rename(manifests, directory.path() / "saved");
    testing::writeWholeFile(manifests.string(), "not a folder");
    // This segment reaches e+20 and covers the post-roll. The completion is tried, but its
    // manifest write fails, so it is rolled back and the phase stays postRoll.
    segment(0, 10);
    auto seen = take();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"SegmentFinalized", "Failure", "Status"}));
    EXPECT_THAT(only<captureevent::Failure>(seen),
                ElementsAre(failureWhose(StartsWith("Could not write the trade manifest: "))));
    EXPECT_EQ(only<captureevent::Status>(seen)[0].status.phase, CapturePhase::postRoll);
    // A new mark needs its manifest written first, so it throws.
    EXPECT_THROW(engine->markTrade("u", startEpoch + 20, 0), std::exception);
    EXPECT_FALSE(engine->status().activeTradeId);  // a mark whose manifest failed changed nothing
    EXPECT_FALSE(engine->releaseTrade("u"));

    fs::remove(manifests);
    fs::rename(directory.path() / "saved", manifests);
    // With the folder restored, the next segment retries the completion, and this time it
    // succeeds.
    segment(0, 10);
    seen = take();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"SegmentFinalized", "TradeCompleted", "Status"}));
    EXPECT_EQ(rawValue(only<captureevent::TradeCompleted>(seen)[0].manifest.status), "ready");
}

TEST_F(CaptureEngineTest, StopFinishesTheWriterAndClosesAnOpenTradeAtTheEndOfTheMedia) {
    makeAndStart();
    frame(0);
    segment(0, 5);
    engine->markTrade("open", startEpoch + 2, 1);
    take();
    // The writer hands out its last segment while it finishes.
    const auto status = stopWhileDraining([](FakeSegmentEncoder& encoder) { encoder.emitMedia("last", 3, 5); });
    EXPECT_EQ(status.phase, CapturePhase::idle);
    EXPECT_EQ(status.segmentCount, 2);
    const auto seen = take();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"SegmentFinalized", "Status", "Status",
                                                     "TradeCompleted", "Status"}));
    const auto manifest = only<captureevent::TradeCompleted>(seen)[0].manifest;
    EXPECT_EQ(rawValue(manifest.status), "ready");
    // The open trade's exit and retention end are set to the end of the media, e+8.
    EXPECT_DOUBLE_EQ(*manifest.exitOccurredAt, startEpoch + 8);
    EXPECT_DOUBLE_EQ(*manifest.retainThrough, startEpoch + 8);
    EXPECT_EQ(manifest.segments.size(), 2u);
    // The last Status event matches the status returned by stop().
    EXPECT_EQ(only<captureevent::Status>(seen).back().status, status);
    EXPECT_FALSE(streams->latest()->running());
    EXPECT_TRUE(streams->latest()->detached());
    // A frame already on its way when the stream stopped is ignored.
    streams->latest()->deliverLateFrame(9);
    settle();
    // The frame count is still the single frame from before the stop.
    EXPECT_EQ(engine->status().framesCaptured, 1);
}

TEST_F(CaptureEngineTest, OnTradeModeWritesOnlyFromTheMarkUntilThePostRollHasPassed) {
    StartCaptureConfiguration configuration;
    configuration.recordMode = CaptureRecordMode::onTrade;
    makeAndStart(configuration);
    frame(0);
    frame(0.5);
    EXPECT_EQ(encoderCount(), 0u);  // nothing is written before a trade
    take();

    const auto marked = engine->markTrade("a", startEpoch + 0.5, 30);
    EXPECT_DOUBLE_EQ(marked.manifest.retainFrom, startEpoch + 0.5);  // no pre-roll without recording
    // The first frame after the mark creates the writer.
    frame(1.0);
    ASSERT_EQ(encoderCount(), 1u);
    segment(0, 1);
    frame(1.5);
    take();

    // An end whose post-roll is already behind the newest frame finishes the recording at once.
    const auto ended = engine->endTrade("a", startEpoch + 1.2, 0);
    EXPECT_EQ(rawValue(ended.manifest.status), "post-roll");
    EXPECT_EQ(names(take()), (std::vector<std::string>{"TradeMarked", "Status"}));
    EXPECT_TRUE(onQueue([&] { return encoder(0)->finishPending(); }));
    frame(2.0);
    // The frame at 2.0 arrives while the writer is finishing and is not appended; only the frames
    // at 1.0 and 1.5 are.
    EXPECT_EQ(encoder(0)->appendedSamples().size(), 2u);
    // Completing the finish is what completes the trade.
    onQueue([&] { encoder(0)->completeFinish(); });
    auto seen = take();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"TradeCompleted", "Status"}));
    EXPECT_EQ(rawValue(only<captureevent::TradeCompleted>(seen)[0].manifest.status), "ready");
    EXPECT_EQ(only<captureevent::Status>(seen)[0].status.phase, CapturePhase::buffering);

    // A second trade ends in the future; the health tick stops the writing although no frame comes.
    engine->markTrade("b", startEpoch + 2.0, 0);
    // The first frame after mark b starts a second writer.
    frame(2.1);
    ASSERT_EQ(encoderCount(), 2u);
    // A 1 s post-roll after e+2.2 needs writing through e+3.2.
    engine->endTrade("b", startEpoch + 2.2, 1);
    take();
    advance(2);  // health tick at uptime 2: epoch +2.0 < 3.2
    EXPECT_FALSE(onQueue([&] { return encoder(1)->finishPending(); }));
    // At uptime 4 the wall clock reads e+4.0, past e+3.2, so the tick asks the writer to finish.
    advance(2);  // uptime 4
    EXPECT_TRUE(onQueue([&] { return encoder(1)->finishPending(); }));
    onQueue([&] { encoder(1)->completeFinish(); });
    EXPECT_EQ(names(take()), (std::vector<std::string>{"TradeCompleted", "Status"}));

    // With no frame since the mark there is no writer: the trade completes inside endTrade.
    engine->markTrade("c", startEpoch + 2.0, 0);
    take();
    engine->endTrade("c", startEpoch + 2.0, 0);
    EXPECT_EQ(names(take()), (std::vector<std::string>{"TradeCompleted", "Status"}));
    // No third writer was created for trade c.
    EXPECT_EQ(encoderCount(), 2u);
}

TEST_F(CaptureEngineTest, AFinishingWritersFailureIsReportedAndItsTradesStillComplete) {
    StartCaptureConfiguration configuration;
    configuration.recordMode = CaptureRecordMode::onTrade;
    makeAndStart(configuration);
    // In on-trade mode the mark comes before any frame, so the first frame starts the writer.
    engine->markTrade("a", startEpoch, 0);
    frame(0);
    segment(0, 1);
    // With no post-roll and the retention end already reached, the writer goes straight to
    // finishing.
    engine->endTrade("a", startEpoch, 0);  // finishing
    take();
    // The finishing writer's failure is reported under its number and changes nothing else.
    onQueue([&] { encoder(0)->completeFinish(std::make_exception_ptr(std::runtime_error("disk full"))); });
    const auto seen = take();
    EXPECT_EQ(names(seen), (std::vector<std::string>{"Failure", "TradeCompleted", "Status"}));
    EXPECT_THAT(only<captureevent::Failure>(seen),
                ElementsAre(failureWhose(
                    StartsWith("Finalizing encoder 1 failed: Finalizing the capture stream failed: "))));
    // A failure while finishing is not a fault, so it does not restart anything.
    EXPECT_EQ(engine->status().restartCount, 0);
}

TEST_F(CaptureEngineTest, AFrameObserverSeesEveryFrameUntilItIsReplacedOrTheCaptureStops) {
    makeAndStart();
    take();
    const auto first = std::make_shared<FakeCaptureFrameObserver>();
    engine->setFrameObserver(first);
    frame(0);
    frame(0.5);
    // Frames are offered at their wall time: startEpoch plus the media offset.
    EXPECT_EQ(first->offeredAt(), (std::vector<double>{startEpoch, startEpoch + 0.5}));

    const auto second = std::make_shared<FakeCaptureFrameObserver>();
    engine->setFrameObserver(second);
    frame(1.0);
    // The replaced observer is not offered the frame at 1.0.
    EXPECT_EQ(first->offeredAt().size(), 2u);
    EXPECT_EQ(second->offeredAt(), (std::vector<double>{startEpoch + 1.0}));

    // A null observer means no frame is offered to anyone.
    engine->setFrameObserver(nullptr);
    frame(1.5);
    EXPECT_EQ(second->offeredAt().size(), 1u);

    // Stopping lets go of the observer; one set afterwards is never offered a frame.
    engine->setFrameObserver(second);
    stopWhileDraining();
    const auto late = std::make_shared<FakeCaptureFrameObserver>();
    engine->setFrameObserver(late);
    // A use count of 1 shows the engine keeps no reference to either observer after the stop.
    EXPECT_EQ(second.use_count(), 1);
    EXPECT_EQ(late.use_count(), 1);
}

}  // namespace
}  // namespace halvex
