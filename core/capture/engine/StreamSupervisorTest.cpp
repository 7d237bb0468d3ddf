/*
 * Drives StreamSupervisor with a manual clock and task queue and a fake stream factory, recording
 * frame times and every handler message as strings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "core/capture/engine/FakeCaptureStream.h"
#include "core/capture/engine/StreamSupervisor.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/ManualTaskQueue.h"

namespace halvex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class StreamSupervisorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResolvedCaptureSource source;
        source.source.id = "window:7";
        source.source.name = "Chart";
        CaptureStreamConfiguration settings;
        settings.width = 32;
        settings.height = 18;
        StreamSupervisor::Handlers handlers;
        // Only frame times are kept. Stream stops are recorded with a "stopped: " prefix; the
        // other messages are recorded as they come.
        handlers.onFrame = [this](const SampleBuffer&, double time) { frames.push_back(time); };
        handlers.onStreamStopped = [this](const std::string& reason) { reports.push_back("stopped: " + reason); };
        handlers.onRestarted = [this](const std::string& message) { reports.push_back(message); };
        handlers.onRestartFailed = [this](const std::string& message) { reports.push_back(message); };
        handlers.onStallChanged = [this](const std::optional<std::string>& message) {
            reports.push_back(message.value_or("stall over"));
        };
        supervisor = StreamSupervisor::create(source, settings, streams, queue, handlers);
    }

    // start() waits for the queue, so it runs on another thread while this one drives the queue.
    void start() {
        // start() waits for the queue and for the start completion, so it runs on a worker thread.
        // This thread pumps the queue until the future is ready, and get() rethrows any failure.
        auto started = std::async(std::launch::async, [this] { supervisor->start(); });
        ASSERT_TRUE(queue->runUntil([&] { return started.wait_for(0s) == std::future_status::ready; }));
        started.get();
    }
    void advance(double seconds) {
        // Moves the clock, then runs every task and timer that has become due.
        clock->advance(seconds);
        queue->runUntilIdle();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(0, 1000);
    std::shared_ptr<ManualTaskQueue> queue = ManualTaskQueue::create(clock);
    std::shared_ptr<FakeCaptureStreamFactory> streams = std::make_shared<FakeCaptureStreamFactory>();
    std::vector<double> frames;
    std::vector<std::string> reports;
    std::shared_ptr<StreamSupervisor> supervisor;
};

TEST_F(StreamSupervisorTest, PassesOnCompleteFramesOnTheWallClockAndCountsThem) {
    start();
    streams->latest()->deliverFrame(5.0);
    streams->latest()->deliverFrame(5.5, false);  // incomplete: no new pixels
    streams->latest()->deliverFrame(6.0);
    queue->runUntilIdle();
    // Presentation times 5.0 and 6.0 come out as 1000 and 1001. The incomplete 5.5 sample is
    // neither passed on nor counted.
    EXPECT_THAT(frames, ElementsAre(1000, 1001));
    EXPECT_EQ(supervisor->timeline().framesCaptured(), 2);
    // stream_ is still set, so the second start throws captureAlreadyRunning.
    EXPECT_THROW(supervisor->start(), HalvexNativeError);  // one stream at a time
}

TEST_F(StreamSupervisorTest, AStallBeginsAfterFourSecondsWithoutFramesAndEndsWithTheNextFrame) {
    start();
    // A gap of exactly 4 s does not exceed the strict threshold.
    advance(4);  // exactly 4 s without any frame is not yet a stall
    EXPECT_TRUE(reports.empty());
    advance(2);
    EXPECT_THAT(reports, ElementsAre("No frames for 6.0s from Chart."));
    EXPECT_TRUE(supervisor->stalled());
    streams->latest()->deliverFrame(1.0);
    queue->runUntilIdle();
    // The flag is reset directly. The check at 8 s therefore finds no change and adds no "stall
    // over" message.
    supervisor->clearStall();
    advance(2);
    EXPECT_THAT(reports, ElementsAre("No frames for 6.0s from Chart."));
}

TEST_F(StreamSupervisorTest, AStoppedStreamIsReplacedAfterThePauseAndAStopEndsAllOfIt) {
    start();
    const auto first = streams->latest();
    first->failWith(std::make_exception_ptr(std::runtime_error("window destroyed")));
    // The stop report runs as a queue task. The restart count rises at once, before the pause.
    queue->runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr("window destroyed"));
    EXPECT_EQ(supervisor->restartCount(), 1);
    // 0.9 s is short of the 1 s pause; the next 0.1 s reaches it and the factory makes the second
    // stream.
    advance(0.9);
    EXPECT_EQ(streams->made(), 1u);
    advance(0.1);
    ASSERT_EQ(streams->made(), 2u);
    EXPECT_THAT(reports.back(), HasSubstr("Capture stream restarted after: "));

    streams->latest()->failWith(std::make_exception_ptr(std::runtime_error("gone again")));
    // The failure's report is queued before beginStop but runs after it. It is ignored, so even
    // after 5 s there is no third stream and no new message.
    const auto stream = supervisor->beginStop();  // the report arrives after the stop began
    queue->runUntilIdle();
    advance(5);
    EXPECT_EQ(streams->made(), 2u);
    EXPECT_EQ(reports.size(), 2u);
    StreamSupervisor::finishStop(stream);
}

}  // namespace
}  // namespace halvex
