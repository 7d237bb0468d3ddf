/*
 * Keeps one capture stream alive on the engine's queue and replaces it when it stops by itself.
 * start() makes the stream inside a queue sync and waits off the queue for its start completion.
 * Only after that completion does it arm the repeating health timer. Stream callbacks hold the
 * supervisor weakly, and stop reports hop onto the queue. A report from the current stream leads
 * to scheduleRestart, then after the pause to restart and didStartRestartedStream. beginStop sets
 * stopping_, which each of these entry points checks first, and finishStop stops the handed-over
 * stream.
 */
#include "core/capture/engine/StreamSupervisor.h"

#include <atomic>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include "core/support/DetailedError.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/NativeLog.h"

namespace halvex {
namespace {

// The texts keep the platform service's name: clients and support read them as they always were.
constexpr const char* stalledText = "No frames for {:.1f}s from {}.";
constexpr const char* streamStoppedText = "ScreenCaptureKit stream stopped: {}";
constexpr const char* streamStopFailedText = "ScreenCaptureKit stop failed: {}";
constexpr const char* restartFailedText = "Could not restart the capture stream: {}";
constexpr const char* restartedText = "Capture stream restarted after: {}";

// Runs a platform call that reports through a completion and waits for it; the completion may
// come on any thread, or at once, and only its first call counts.
std::exception_ptr awaitCompletion(const std::function<void(CaptureStream::Completion)>& call) {
    // The completion closure co-owns the promise and the flag, so a late second call still finds
    // them alive. The atomic exchange lets only the first call set the value, because a second
    // set_value would throw.
    auto promise = std::make_shared<std::promise<std::exception_ptr>>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto result = promise->get_future();
    call([promise, answered](std::exception_ptr error) {
        if (!answered->exchange(true)) promise->set_value(std::move(error));
    });
    // Blocks until the first completion and returns its error, which is null on success.
    return result.get();
}

// Stops a stream that must not outlive its supervisor, without waiting.
void abandon(const std::shared_ptr<CaptureStream>& stream, bool started) {
    // The stop's completion is ignored, but its capture of `stream` keeps the stream alive until
    // the stop completes. A stream that never started is only detached.
    stream->detach();
    if (started) stream->stop([stream](std::exception_ptr) {});
}

// Identifies which stream a stop report comes from; filled in once the factory has made it.
struct StreamSlot {
    // The lock orders the write of the stream after the factory returns against the queued
    // stop-report task that reads it.
    std::mutex lock;
    std::weak_ptr<CaptureStream> stream;
};

}  // namespace

std::shared_ptr<StreamSupervisor> StreamSupervisor::create(ResolvedCaptureSource source,
                                                           CaptureStreamConfiguration settings,
                                                           std::shared_ptr<CaptureStreamFactory> factory,
                                                           std::shared_ptr<TaskQueue> queue, Handlers handlers) {
    // Plain new is needed because the constructor is private. weak_from_this() in later calls
    // works only because the object is owned by a shared_ptr from the start.
    return std::shared_ptr<StreamSupervisor>(new StreamSupervisor(std::move(source), settings, std::move(factory),
                                                                  std::move(queue), std::move(handlers)));
}

StreamSupervisor::StreamSupervisor(ResolvedCaptureSource source, CaptureStreamConfiguration settings,
                                   std::shared_ptr<CaptureStreamFactory> factory, std::shared_ptr<TaskQueue> queue,
                                   Handlers handlers)
    : source_(std::move(source)),
      settings_(settings),
      factory_(std::move(factory)),
      queue_(std::move(queue)),
      handlers_(std::move(handlers)),
      startedAt_(queue_->clock()->epochNow()) {}

StreamSupervisor::~StreamSupervisor() {
    if (healthTimer_) healthTimer_->cancel();
    // A supervisor dropped without a stop must not leave a stream delivering into nothing.
    if (stream_) stream_->detach();
}

std::shared_ptr<CaptureStream> StreamSupervisor::makeStream() {
    // Weak references keep a stream's callbacks from keeping its supervisor alive.
    std::weak_ptr<StreamSupervisor> weakSelf = weak_from_this();
    auto slot = std::make_shared<StreamSlot>();
    auto onFrame = [weakSelf](const SampleBuffer& sample) {
        if (const auto self = weakSelf.lock()) self->didOutputSample(sample);
    };
    // The queue is held weakly, so a report that comes after the queue is gone is dropped.
    // Otherwise the report is re-posted so didStopWithError runs on the queue, whatever thread
    // reported.
    auto onStop = [weakSelf, slot, queue = std::weak_ptr<TaskQueue>(queue_)](std::exception_ptr error) {
        const auto alive = queue.lock();
        if (!alive) return;
        alive->async([weakSelf, slot, error] {
            const auto self = weakSelf.lock();
            if (!self) return;
            std::shared_ptr<CaptureStream> reporter;
            {
                std::lock_guard guard(slot->lock);
                // The reporter is null when the stream was already freed or the slot is still
                // empty; didStopWithError then ignores the report.
                reporter = slot->stream.lock();
            }
            self->didStopWithError(reporter, error);
        });
    };
    auto stream = factory_->makeStream(source_, settings_, std::move(onFrame), std::move(onStop), queue_);
    std::lock_guard guard(slot->lock);
    slot->stream = stream;
    return stream;
}

void StreamSupervisor::start() {
    // The check and the assignment share one sync, so a second start() sees the first stream and
    // throws. The start itself is awaited after the sync returns, leaving the queue free.
    const auto stream = queue_->sync([this] {
        if (stream_) throw HalvexNativeError::captureAlreadyRunning();
        auto made = makeStream();
        // Resetting startedAt_ makes checkHealth measure a stall from this start while no frame
        // has come.
        startedAt_ = queue_->clock()->epochNow();
        stream_ = made;
        return made;
    });
    if (const auto error = awaitCompletion([&](CaptureStream::Completion done) { stream->start(std::move(done)); })) {
        stream->detach();
        queue_->sync([&] {
            // Clears stream_ only if it still holds this stream, in case something else replaced
            // it meanwhile.
            if (stream_ == stream) stream_.reset();
        });
        std::rethrow_exception(error);
    }
    // Any earlier timer is cancelled first, so only one health check repeats.
    queue_->sync([this] {
        if (healthTimer_) healthTimer_->cancel();
        std::weak_ptr<StreamSupervisor> weakSelf = weak_from_this();
        healthTimer_ = queue_->repeating(healthIntervalSeconds, [weakSelf] {
            if (const auto self = weakSelf.lock()) self->checkHealth();
        });
    });
}

std::shared_ptr<CaptureStream> StreamSupervisor::beginStop() {
    // Set first: frames, stop reports, restarts and health checks all return early once it is
    // true.
    stopping_ = true;
    if (healthTimer_) healthTimer_->cancel();
    healthTimer_.reset();
    // Leaving stream_ null lets a later start() succeed. It also makes any late report fail the
    // reporter check.
    return std::exchange(stream_, nullptr);
}

void StreamSupervisor::finishStop(const std::shared_ptr<CaptureStream>& stream) {
    if (!stream) return;
    if (const auto error = awaitCompletion([&](CaptureStream::Completion done) { stream->stop(std::move(done)); })) {
        halvexNativeLog(fmt::format(streamStopFailedText, halvexDetailedError(error)));
    }
    // Detached even when the stop failed.
    stream->detach();
}

void StreamSupervisor::didOutputSample(const SampleBuffer& sample) {
    // A sample with no pixels or marked incomplete is neither stamped nor passed on.
    if (stopping_ || !sample.pixelBuffer || !sample.isComplete) return;
    const auto frameTime = timeline_.stamp(sample.presentationTime, queue_->clock()->epochNow());
    // The timeline may refuse a time stamp; the frame is then dropped silently.
    if (frameTime && handlers_.onFrame) handlers_.onFrame(sample, *frameTime);
}

void StreamSupervisor::didStopWithError(const std::shared_ptr<CaptureStream>& reporter, std::exception_ptr error) {
    if (stopping_) return;
    // A report from a stream that is no longer the current one (replaced, or being restarted)
    // would start a second restart of the same failure.
    if (!reporter || reporter != stream_) return;
    const std::string reason = halvexDetailedError(error);
    halvexNativeLog(fmt::format(streamStoppedText, reason));
    if (handlers_.onStreamStopped) handlers_.onStreamStopped(reason);
    scheduleRestart(reason);
}

void StreamSupervisor::scheduleRestart(const std::string& reason) {
    // Counts restarts scheduled, not restarts that succeeded.
    ++restartCount_;
    // stream_ is cleared at once, so further reports from the old stream fail the reporter check
    // during the pause.
    const auto old = std::exchange(stream_, nullptr);
    std::weak_ptr<StreamSupervisor> weakSelf = weak_from_this();
    // The pause runs on the queue's clock, as a timer of the queue.
    auto pauseThenRestart = [weakSelf, reason] {
        const auto self = weakSelf.lock();
        if (!self) return;
        // The restart waits restartPauseSeconds (1 s) as a queue timer, so a test that advances
        // the clock 0.9 s sees no new stream yet.
        self->queue_->after(restartPauseSeconds, [weakSelf, reason] {
            if (const auto supervisor = weakSelf.lock()) supervisor->restart(reason);
        });
    };
    if (!old) {
        pauseThenRestart();
        return;
    }
    // With an old stream, the pause counts from its stop completion, whatever error that carries.
    // The capture keeps `old` alive until then.
    old->stop([old, pauseThenRestart](std::exception_ptr) {
        old->detach();
        pauseThenRestart();
    });
}

void StreamSupervisor::restart(const std::string& reason) {
    if (stopping_) return;
    std::shared_ptr<CaptureStream> stream;
    try {
        stream = makeStream();
    } catch (...) {
        if (handlers_.onRestartFailed) {
            handlers_.onRestartFailed(fmt::format(restartFailedText, halvexDetailedError(std::current_exception())));
        }
        return;
    }
    std::weak_ptr<StreamSupervisor> weakSelf = weak_from_this();
    std::weak_ptr<TaskQueue> weakQueue = queue_;
    stream->start([weakSelf, weakQueue, stream, reason](std::exception_ptr error) {
        const auto queue = weakQueue.lock();
        // If the queue or the supervisor is gone, nothing can own the new stream. It is stopped if
        // it started, then dropped.
        if (!queue || weakSelf.expired()) {
            abandon(stream, !error);
            return;
        }
        queue->async([weakSelf, stream, error, reason] {
            if (const auto self = weakSelf.lock()) {
                self->didStartRestartedStream(stream, error, reason);
            } else {
                abandon(stream, !error);
            }
        });
    });
}

void StreamSupervisor::didStartRestartedStream(const std::shared_ptr<CaptureStream>& stream, std::exception_ptr error,
                                               const std::string& reason) {
    // The new stream never became stream_, so beginStop could not hand it over.
    if (stopping_) {
        // The stop has already run past the stream; this one must not outlive it.
        abandon(stream, !error);
        return;
    }
    // A failed restart is reported once and not retried.
    if (error) {
        stream->detach();
        if (handlers_.onRestartFailed) handlers_.onRestartFailed(fmt::format(restartFailedText, halvexDetailedError(error)));
        return;
    }
    // From here this stream's stop reports pass the reporter check. startedAt_ keeps its earlier
    // value.
    stream_ = stream;
    if (handlers_.onRestarted) handlers_.onRestarted(fmt::format(restartedText, reason));
}

void StreamSupervisor::checkHealth() {
    if (stopping_) return;
    const double now = queue_->clock()->epochNow();
    if (handlers_.onHealthCheck) handlers_.onHealthCheck(now);
    // Before any frame, the gap is measured from startedAt_.
    const double last = timeline_.lastFrameAt().value_or(startedAt_);
    // The test is strictly greater. At exactly 4 s there is no stall; at 6 s the message reads "No
    // frames for 6.0s".
    const bool stalledNow = (now - last) > stallThresholdSeconds;
    // Only changes are reported. After clearStall() resets the flag, a check that finds frames
    // again reports nothing.
    if (stalledNow == stalled_) return;
    stalled_ = stalledNow;
    std::optional<std::string> message;
    if (stalledNow) message = fmt::format(stalledText, now - last, source_.source.name);
    if (handlers_.onStallChanged) handlers_.onStallChanged(message);
}

}  // namespace halvex
