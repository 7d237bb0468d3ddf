/*
 * A capture stream and its factory that tests drive by hand. A test calls deliver or failWith.
 * Samples travel as async tasks on the weakly held sample queue, and each task checks a shared
 * Delivery under its recursive lock, so once stop or detach closes it, frames still queued are
 * dropped. The late variants skip the state checks to stand for work already in flight. The
 * factory builds streams under its own lock, gives the pending start error to one stream only, and
 * keeps every stream it made for latest and made.
 */
#include "core/capture/engine/FakeCaptureStream.h"

namespace halvex {

// What the stream's queued tasks share with it. Closing takes the lock, so it waits for a frame
// being handed over on another thread; recursive, because a frame handler may stop its own stream.
struct FakeCaptureStream::Delivery {
    std::recursive_mutex lock;
    bool open = true;
    CaptureStreamFactory::FrameHandler handler;

    void close() {
        std::lock_guard guard(lock);
        open = false;
    }
};

FakeCaptureStream::FakeCaptureStream(CaptureStreamConfiguration streamConfiguration,
                                     CaptureStreamFactory::FrameHandler onFrame,
                                     CaptureStreamFactory::StopHandler onStop, std::weak_ptr<TaskQueue> sampleQueue)
    : configuration(streamConfiguration),
      delivery_(std::make_shared<Delivery>()),
      onStop_(std::move(onStop)),
      sampleQueue_(std::move(sampleQueue)) {
    // The handler lives in Delivery, which queued tasks hold by shared_ptr, so a task that runs
    // after the stream is gone still has it.
    delivery_->handler = std::move(onFrame);
}

void FakeCaptureStream::start(Completion completion) {
    std::exception_ptr error;
    {
        std::lock_guard guard(lock_);
        error = startError;
        // A start error leaves the stream not running, so deliver and failWith ignore it from then
        // on.
        running_ = !error;
    }
    // The completion runs after lock_ is released, so a completion that calls back into the stream
    // cannot block on the non-recursive lock_.
    completion(error);
}

void FakeCaptureStream::stop(Completion completion) {
    std::exception_ptr error;
    {
        std::lock_guard guard(lock_);
        running_ = false;
        error = stopError;
    }
    // Closing takes the delivery lock, so it waits for a frame being handed over; tasks that run
    // after this see open false and drop their frame.
    delivery_->close();
    completion(error);
}

void FakeCaptureStream::detach() {
    {
        std::lock_guard guard(lock_);
        detached_ = true;
    }
    delivery_->close();
}

void FakeCaptureStream::deliver(SampleBuffer sample) {
    {
        std::lock_guard guard(lock_);
        // This check covers only the moment of posting; a frame posted just before a stop is still
        // dropped by the closed delivery.
        if (detached_ || !running_) return;
    }
    post(std::move(sample), false);
}

void FakeCaptureStream::deliverFrame(double seconds, bool complete) {
    deliver(frameAt(configuration, seconds, complete));
}

// No running or detached check here, and the task passes even a closed delivery.
void FakeCaptureStream::deliverLateFrame(double seconds) { post(frameAt(configuration, seconds, true), true); }

void FakeCaptureStream::failWith(std::exception_ptr error) {
    {
        std::lock_guard guard(lock_);
        // This keeps the promise of at most one self-reported stop, never after stop or detach.
        if (detached_ || !running_ || reported_) return;
        running_ = false;
        reported_ = true;
    }
    // The handler is called outside lock_, so it may call stop or detach on this stream.
    onStop_(error);
}

// This bypasses every flag and does not set reported_, so it can follow a stop, a detach or an
// earlier report.
void FakeCaptureStream::reportLate(std::exception_ptr error) { onStop_(error); }

SampleBuffer FakeCaptureStream::frameAt(const CaptureStreamConfiguration& configuration, double seconds,
                                        bool complete) {
    SampleBuffer sample;
    sample.pixelBuffer = PixelBuffer::create(static_cast<int>(configuration.width), static_cast<int>(configuration.height));
    // On the 600 timescale, 1.5 s becomes the value 900.
    sample.presentationTime = MediaTime::fromSeconds(seconds, 600);
    sample.isComplete = complete;
    return sample;
}

// A late frame passes a closed delivery, as one already handed over when it closed would.
void FakeCaptureStream::post(SampleBuffer sample, bool late) {
    const auto queue = sampleQueue_.lock();
    // Once the queue is gone, the sample is dropped without notice.
    if (!queue) return;
    queue->async([delivery = delivery_, late, sample = std::move(sample)] {
        std::lock_guard guard(delivery->lock);
        if ((delivery->open || late) && delivery->handler) delivery->handler(sample);
    });
}

std::shared_ptr<CaptureStream> FakeCaptureStreamFactory::makeStream(const ResolvedCaptureSource&,
                                                                    const CaptureStreamConfiguration& configuration,
                                                                    FrameHandler onFrame, StopHandler onStop,
                                                                    std::weak_ptr<TaskQueue> sampleQueue) {
    std::lock_guard guard(lock_);
    // A make error is rethrown on every call while it is set, and no stream is recorded.
    if (makeError) std::rethrow_exception(makeError);
    auto stream = std::make_shared<FakeCaptureStream>(configuration, std::move(onFrame), std::move(onStop),
                                                      std::move(sampleQueue));
    stream->startError = nextStreamStartError;
    // The error is cleared so that only the next stream fails to start.
    nextStreamStartError = nullptr;
    streams_.push_back(stream);
    return stream;
}

std::shared_ptr<FakeCaptureStream> FakeCaptureStreamFactory::latest() {
    std::lock_guard guard(lock_);
    return streams_.empty() ? nullptr : streams_.back();
}

std::size_t FakeCaptureStreamFactory::made() {
    std::lock_guard guard(lock_);
    return streams_.size();
}

}  // namespace halvex
