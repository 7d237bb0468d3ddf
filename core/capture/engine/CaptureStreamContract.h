#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/capture/engine/CaptureStream.h"
#include "core/support/SerialQueue.h"

namespace halvex {

// What every CaptureStream and its factory promise, written once and run against each platform
// through a driver:
//
//   make(configuration, onFrame, onStop, sampleQueue)
//                        a stream of a source that can be captured, not started;
//   makeUnstartable(configuration, onFrame, onStop, sampleQueue)
//                        a stream whose source is gone before it starts;
//   produce(stream, count)
//                        makes a running stream hand `count` more frames to its sample queue;
//                        false when they did not come (within a few seconds);
//   offerFrames(stream)  gives a stream the chance to hand over frames without asking for any;
//   endSource(stream)    takes the source away, as closing the window would;
//   quietPeriod()        how long a stream is given to show what it must not do.
template <typename Driver>
concept CaptureStreamDriver =
    requires(Driver driver, const CaptureStreamConfiguration& configuration, CaptureStreamFactory::FrameHandler onFrame,
             CaptureStreamFactory::StopHandler onStop, std::weak_ptr<TaskQueue> queue, CaptureStream& stream) {
        { driver.make(configuration, onFrame, onStop, queue) } -> std::convertible_to<std::shared_ptr<CaptureStream>>;
        {
            driver.makeUnstartable(configuration, onFrame, onStop, queue)
        } -> std::convertible_to<std::shared_ptr<CaptureStream>>;
        { driver.produce(stream, 1) } -> std::same_as<bool>;
        driver.offerFrames(stream);
        driver.endSource(stream);
        { driver.quietPeriod() } -> std::convertible_to<std::chrono::milliseconds>;
    };

// What a stream handed to its frame and stop handlers, as the engine would see it.
class StreamObservations {
public:
    // What a frame showed. Its pixels are not kept, so a stream with a pool of buffers never runs short.
    struct Frame {
        bool hasPixels = false;
        std::int64_t width = 0;
        std::int64_t height = 0;
        PixelFormat format = PixelFormat::bgra;
        MediaTime presentationTime;
        bool onSampleQueue = false;
    };

    explicit StreamObservations(std::weak_ptr<TaskQueue> sampleQueue) : sampleQueue_(std::move(sampleQueue)) {}

    CaptureStreamFactory::FrameHandler frameHandler() {
        return [this](const SampleBuffer& sample) {
            const auto queue = sampleQueue_.lock();
            const bool onQueue = queue && queue->isCurrent();
            const auto& pixels = sample.pixelBuffer;
            std::lock_guard guard(lock_);
            frames_.push_back({pixels != nullptr, pixels ? pixels->width() : 0, pixels ? pixels->height() : 0,
                               pixels ? pixels->pixelFormat() : PixelFormat::bgra, sample.presentationTime, onQueue});
            changed_.notify_all();
        };
    }
    CaptureStreamFactory::StopHandler stopHandler() {
        return [this](std::exception_ptr error) {
            std::lock_guard guard(lock_);
            reports_.push_back(error);
            changed_.notify_all();
        };
    }
    // A completion that counts its calls and keeps the error of the first.
    CaptureStream::Completion completion(int& calls, std::exception_ptr& error) {
        return [this, &calls, &error](std::exception_ptr reported) {
            std::lock_guard guard(lock_);
            if (calls++ == 0) error = reported;
            changed_.notify_all();
        };
    }

    // Waits until `condition` holds (tested under the lock, so it may read what the handlers and
    // completions write, but not call the accessors below) or `timeout` has passed.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, timeout, condition);
    }
    bool waitForReport(std::chrono::milliseconds timeout) {
        return waitFor([this] { return !reports_.empty(); }, timeout);
    }
    std::vector<Frame> frames() const {
        std::lock_guard guard(lock_);
        return frames_;
    }
    std::size_t frameCount() const {
        std::lock_guard guard(lock_);
        return frames_.size();
    }
    std::vector<std::exception_ptr> reports() const {
        std::lock_guard guard(lock_);
        return reports_;
    }
    // Guards the counters a completion writes.
    std::mutex& lock() const { return lock_; }

private:
    std::weak_ptr<TaskQueue> sampleQueue_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Frame> frames_;
    std::vector<std::exception_ptr> reports_;
};

template <CaptureStreamDriver Driver>
class CaptureStreamContract : public ::testing::Test {
protected:
    static CaptureStreamConfiguration configuration() {
        CaptureStreamConfiguration settings;
        settings.width = 160;
        settings.height = 120;
        settings.fps = 30;
        settings.queueDepth = 3;
        settings.showsCursor = false;
        return settings;
    }
    std::shared_ptr<CaptureStream> make() {
        return driver.make(configuration(), observed.frameHandler(), observed.stopHandler(), sampleQueue);
    }
    // Calls `step` with a completion and waits for it: the count of its calls (after a pause in
    // which a second call would show) and the error it gave.
    std::pair<int, std::exception_ptr> complete(const std::function<void(CaptureStream::Completion)>& step) {
        int calls = 0;
        std::exception_ptr error;
        step(observed.completion(calls, error));
        observed.waitFor([&] { return calls > 0; }, std::chrono::seconds(5));
        observed.waitFor([] { return false; }, driver.quietPeriod());
        std::lock_guard guard(observed.lock());
        return {calls, error};
    }
    // Makes `started`, starts it and lets it hand over `frames` frames.
    void startWithFrames(int frames) {
        started = make();
        const auto [calls, error] = complete([&](auto done) { started->start(std::move(done)); });
        ASSERT_EQ(calls, 1);
        ASSERT_FALSE(error) << "the stream did not start";
        ASSERT_TRUE(driver.produce(*started, frames)) << "the stream handed over no frames";
    }
    void stopCleanly(CaptureStream& stream) {
        const auto [calls, error] = complete([&](auto done) { stream.stop(std::move(done)); });
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(error);
    }
    // Runs everything the sample queue holds so far.
    void drainSampleQueue() { sampleQueue->sync([] {}); }
    // Lets a stream show a stop report it must not make.
    void giveTimeToReport() { observed.waitFor([] { return false; }, driver.quietPeriod()); }

    Driver driver;
    std::shared_ptr<SerialQueue> sampleQueue = SerialQueue::create("com.halvex.contract.samples");
    StreamObservations observed{sampleQueue};
    std::shared_ptr<CaptureStream> started;
};

TYPED_TEST_SUITE_P(CaptureStreamContract);

TYPED_TEST_P(CaptureStreamContract, DeliversFramesOfTheConfiguredSizeAsTasksOfTheSampleQueue) {
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(3));
    this->drainSampleQueue();
    this->stopCleanly(*this->started);

    const auto frames = this->observed.frames();
    ASSERT_GE(frames.size(), 3u);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const auto& frame = frames[index];
        EXPECT_TRUE(frame.onSampleQueue) << "frame " << index << " ran outside the sample queue";
        ASSERT_TRUE(frame.hasPixels) << "frame " << index;
        EXPECT_EQ(frame.width, this->configuration().width) << "frame " << index;
        EXPECT_EQ(frame.height, this->configuration().height) << "frame " << index;
        EXPECT_EQ(frame.format, PixelFormat::bgra) << "frame " << index;
        if (index > 0) {
            EXPECT_EQ(compare(frame.presentationTime, frames[index - 1].presentationTime),
                      std::partial_ordering::greater)
                << "frame " << index;
        }
    }
    EXPECT_THAT(this->observed.reports(), ::testing::IsEmpty());
}

TYPED_TEST_P(CaptureStreamContract, NoFrameArrivesAfterTheStopCompletes) {
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(1));
    // Frames the stream hands over now wait in the sample queue until the stop has completed.
    std::promise<void> release;
    this->sampleQueue->async([held = release.get_future().share()] { held.wait(); });
    const bool queued = this->driver.produce(*this->started, 2);
    std::atomic<int> completions{0};
    std::promise<std::pair<std::size_t, std::exception_ptr>> stopped;
    this->started->stop([&](std::exception_ptr reported) {
        if (completions++ == 0) stopped.set_value({this->observed.frameCount(), reported});
    });
    release.set_value();
    ASSERT_TRUE(queued);
    auto completion = stopped.get_future();
    ASSERT_EQ(completion.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the stop never completed";
    const auto [framesAtCompletion, error] = completion.get();
    this->drainSampleQueue();
    this->giveTimeToReport();
    EXPECT_EQ(completions.load(), 1);
    EXPECT_FALSE(error);
    EXPECT_EQ(this->observed.frameCount(), framesAtCompletion);
}

TYPED_TEST_P(CaptureStreamContract, DetachingSilencesFramesAndTheStopReportAndMayBeRepeated) {
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(1));
    auto& stream = *this->started;
    this->drainSampleQueue();
    stream.detach();
    stream.detach();
    const std::size_t framesAtDetach = this->observed.frameCount();
    this->driver.offerFrames(stream);
    this->driver.endSource(stream);
    this->giveTimeToReport();
    this->drainSampleQueue();
    EXPECT_EQ(this->observed.frameCount(), framesAtDetach);
    EXPECT_THAT(this->observed.reports(), ::testing::IsEmpty());
    this->stopCleanly(stream);
}

TYPED_TEST_P(CaptureStreamContract, AStreamThatEndsByItselfReportsItOnce) {
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(1));
    this->driver.endSource(*this->started);
    ASSERT_TRUE(this->observed.waitForReport(std::chrono::seconds(5))) << "the stream did not report that it stopped";
    this->giveTimeToReport();
    this->stopCleanly(*this->started);
    this->giveTimeToReport();
    const auto reports = this->observed.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports.front()) << "a stop report without its reason";
}

TYPED_TEST_P(CaptureStreamContract, AStopTheOwnerAskedForIsNeverReported) {
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(1));
    this->stopCleanly(*this->started);
    this->driver.endSource(*this->started);
    this->giveTimeToReport();
    EXPECT_THAT(this->observed.reports(), ::testing::IsEmpty());
}

TYPED_TEST_P(CaptureStreamContract, AStartThatFailsSaysWhyOnceAndDeliversNothing) {
    const auto stream = this->driver.makeUnstartable(this->configuration(), this->observed.frameHandler(),
                                                     this->observed.stopHandler(), this->sampleQueue);
    const auto [calls, error] = this->complete([&](auto done) { stream->start(std::move(done)); });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(error) << "a start that could not work reported success";
    this->driver.offerFrames(*stream);
    this->drainSampleQueue();
    EXPECT_EQ(this->observed.frameCount(), 0u);
    EXPECT_THAT(this->observed.reports(), ::testing::IsEmpty());
    this->stopCleanly(*stream);
}

TYPED_TEST_P(CaptureStreamContract, FramesAreDroppedOnceTheSampleQueueIsGone) {
    ASSERT_NO_FATAL_FAILURE(this->startWithFrames(1));
    this->drainSampleQueue();
    const std::size_t framesBefore = this->observed.frameCount();
    this->sampleQueue.reset();  // the stream holds it weakly
    this->driver.offerFrames(*this->started);
    EXPECT_EQ(this->observed.frameCount(), framesBefore);
    this->stopCleanly(*this->started);
}

REGISTER_TYPED_TEST_SUITE_P(CaptureStreamContract, DeliversFramesOfTheConfiguredSizeAsTasksOfTheSampleQueue,
                            NoFrameArrivesAfterTheStopCompletes,
                            DetachingSilencesFramesAndTheStopReportAndMayBeRepeated,
                            AStreamThatEndsByItselfReportsItOnce, AStopTheOwnerAskedForIsNeverReported,
                            AStartThatFailsSaysWhyOnceAndDeliversNothing, FramesAreDroppedOnceTheSampleQueueIsGone);

}  // namespace halvex
