#pragma once

// The capture engine on a fake stream and fake encoders, its queues driven by the test on a manual
// clock: shared by the engine's test files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/capture/FakeSegmentEncoder.h"
#include "core/capture/engine/CaptureEngine.h"
#include "core/capture/engine/FakeCaptureFrameObserver.h"
#include "core/capture/engine/FakeCaptureStream.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/ManualTaskQueue.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A failure event whose message matches `message`.
inline auto failureWhose(const ::testing::Matcher<const std::string&>& message) {
    return ::testing::Field(&captureevent::Failure::message, message);
}

constexpr double startEpoch = 1'700'000'000.0;

// An engine on a fake stream and fake encoders, its sample queue driven by the test on a manual
// clock. Every scripted step runs the queue until nothing is left, so the test observes the engine
// in step.
class CaptureEngineTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (engine && !stopped) stopWhileDraining();
    }

    void make(StartCaptureConfiguration configuration = {}, std::int64_t width = 64, std::int64_t height = 36,
              const std::string& sourceType = "window") {
        configuration.sourceType = "window";
        configuration.sourceId = "window:7";
        configuration.outputDirectory = directory.path() / "out";
        ResolvedCaptureSource source;
        source.source.id = "window:7";
        source.source.name = "Chart";
        source.source.appName = "TradingView";
        source.source.bundleId = "com.tradingview.tradingviewapp.desktop";
        source.source.type = sourceType;
        source.outputWidth = width;
        source.outputHeight = height;
        CaptureEngineDependencies dependencies;
        dependencies.streamFactory = streams;
        dependencies.clock = clock;
        dependencies.sampleQueue = queue;
        dependencies.manifestQueue = queue;
        dependencies.makeUUID = [] { return std::string("0A1B2C3D-0000-4000-8000-000000000001"); };
        dependencies.encoderFactory = [this](const SegmentEncoderSettings& settings) -> std::shared_ptr<SegmentEncoder> {
            std::lock_guard guard(lock);
            ++encodersAskedFor;
            if (encodersRefuse) throw HalvexNativeError::writerFailed(SegmentEncoderMessage::videoInputRejected);
            auto encoder = std::make_shared<FakeSegmentEncoder>(settings);
            encoders.push_back(encoder);
            return encoder;
        };
        engine = CaptureEngine::create(source, configuration, [this](const CaptureEngineEvent& event) {
            std::lock_guard guard(lock);
            events.push_back(event);
        }, dependencies);
    }
    void makeAndStart(StartCaptureConfiguration configuration = {}) {
        make(configuration);
        engine->start();
    }

    void settle() { queue->runUntilIdle(); }
    template <typename Work>
    auto onQueue(Work work) {
        return engine->sampleQueue()->sync(work);
    }
    void advance(double seconds) {
        clock->advance(seconds);
        settle();
    }
    // A frame `seconds` after the first on the stream's media clock.
    void frame(double seconds) {
        streams->latest()->deliverFrame(seconds);
        settle();
    }
    std::shared_ptr<FakeSegmentEncoder> encoder(std::size_t index) {
        std::lock_guard guard(lock);
        return index < encoders.size() ? encoders[index] : nullptr;
    }
    std::size_t encoderCount() {
        std::lock_guard guard(lock);
        return encoders.size();
    }
    // Lets encoder `index` hand out its initialization segment (once) and one media segment.
    void segment(std::size_t index, double duration) {
        const auto target = encoder(index);
        const bool first = !mediaTime.count(index);
        const double start = first ? 0.0 : mediaTime[index];
        onQueue([&] {
            if (first) target->emitInitialization("init");
            target->emitMedia(std::string(100, 'm'), duration, start);
        });
        mediaTime[index] = start + duration;
        settle();
    }

    // The events since the last call.
    std::vector<CaptureEngineEvent> take() {
        settle();
        std::lock_guard guard(lock);
        return std::exchange(events, {});
    }
    // The kinds of the events in order, previews left out (they come with every 0.4 s of frames).
    static std::vector<std::string> names(const std::vector<CaptureEngineEvent>& list) {
        struct Kind {
            const char* operator()(const captureevent::Status&) const { return "Status"; }
            const char* operator()(const captureevent::Preview&) const { return "Preview"; }
            const char* operator()(const captureevent::SegmentFinalized&) const { return "SegmentFinalized"; }
            const char* operator()(const captureevent::TradeMarked&) const { return "TradeMarked"; }
            const char* operator()(const captureevent::TradeCompleted&) const { return "TradeCompleted"; }
            const char* operator()(const captureevent::Failure&) const { return "Failure"; }
        };
        std::vector<std::string> result;
        for (const auto& event : list) {
            if (!std::holds_alternative<captureevent::Preview>(event)) result.push_back(std::visit(Kind{}, event));
        }
        return result;
    }
    template <typename Case>
    static std::vector<Case> only(const std::vector<CaptureEngineEvent>& list) {
        std::vector<Case> result;
        for (const auto& event : list) {
            if (const auto* item = std::get_if<Case>(&event)) result.push_back(*item);
        }
        return result;
    }

    // Runs stop() on another thread while this one drives the queue, completing every finish the
    // engine asks of its encoders.
    CaptureStatus stopWhileDraining(const std::function<void(FakeSegmentEncoder&)>& beforeCompletion = {}) {
        stopped = true;
        auto result = std::async(std::launch::async, [this] { return engine->stop(); });
        EXPECT_TRUE(queue->runUntil([&] {
            for (std::size_t i = 0; i < encoderCount(); ++i) {
                const auto target = encoder(i);
                if (!target->finishPending()) continue;
                if (beforeCompletion) beforeCompletion(*target);
                target->completeFinish();
            }
            return result.wait_for(0s) == std::future_status::ready;
        }));
        return result.get();
    }

    testing::TemporaryDirectory directory;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(0, startEpoch);
    std::shared_ptr<ManualTaskQueue> queue = ManualTaskQueue::create(clock, CaptureEngineDependencies::sampleQueueLabel);
    std::shared_ptr<FakeCaptureStreamFactory> streams = std::make_shared<FakeCaptureStreamFactory>();
    std::mutex lock;
    std::vector<std::shared_ptr<FakeSegmentEncoder>> encoders;
    bool encodersRefuse = false;  // the encoder factory throws while set
    int encodersAskedFor = 0;
    std::vector<CaptureEngineEvent> events;
    std::map<std::size_t, double> mediaTime;  // per encoder: where its next segment starts
    std::shared_ptr<CaptureEngine> engine;
    bool stopped = false;
};

}  // namespace halvex::testing
