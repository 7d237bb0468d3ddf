/*
 * Implements the scripted encoder. The test drives its state through fail, setReady and the two
 * failure slots, and pushes segment blocks through deliver to whichever output handler is
 * installed. tryAppend checks its refusals in a fixed order and records each reason in error_;
 * readiness is checked only after all of them. finishWriting only stores the completion, so the
 * test decides when the finish ends and whether it fails.
 */
#include "core/capture/FakeSegmentEncoder.h"

#include <utility>

#include "core/support/PlatformError.h"

namespace halvex {

namespace {

constexpr const char* errorDomain = "FakeSegmentEncoder";

// Wraps a PlatformError of this domain with code 1; tryAppend stores the result in error_ when it
// refuses a sample.
std::exception_ptr refusal(const char* why) { return std::make_exception_ptr(PlatformError(errorDomain, 1, why)); }

}  // namespace

// The lambda captures the shared encoder, so each call overwrites its settings and returns that
// same instance, not a new one.
SegmentEncoderFactory FakeSegmentEncoder::factoryReturning(std::shared_ptr<FakeSegmentEncoder> encoder) {
    return [encoder](const SegmentEncoderSettings& settings) -> std::shared_ptr<SegmentEncoder> {
        encoder->settings_ = settings;
        return encoder;
    };
}

void FakeSegmentEncoder::fail(std::exception_ptr error) {
    status_ = SegmentEncoderStatus::failed;
    error_ = std::move(error);
}

void FakeSegmentEncoder::emitInitialization(std::string bytes) {
    deliver(std::move(bytes), SegmentType::initialization, std::nullopt);
}

void FakeSegmentEncoder::emitMedia(std::string bytes, double durationSeconds, double earliestPresentationSeconds) {
    SegmentReport report;
    // Both times are converted at timescale 600, and the report holds exactly one track entry.
    report.trackReports.push_back({MediaTime::fromSeconds(durationSeconds, 600),
                                   MediaTime::fromSeconds(earliestPresentationSeconds, 600)});
    deliver(std::move(bytes), SegmentType::separable, std::move(report));
}

void FakeSegmentEncoder::emitMediaWithReport(std::string bytes, std::optional<SegmentReport> report) {
    deliver(std::move(bytes), SegmentType::separable, std::move(report));
}

void FakeSegmentEncoder::completeFinish(std::exception_ptr error) {
    if (!pendingCompletion_) return;
    status_ = error ? SegmentEncoderStatus::failed : SegmentEncoderStatus::completed;
    if (error) error_ = std::move(error);
    // The completion is taken out before it runs, so a second completeFinish, even one called from
    // inside the completion, finds nothing pending.
    auto completion = std::exchange(pendingCompletion_, nullptr);
    completion();
}

bool FakeSegmentEncoder::startWriting(MediaTime sessionStart) {
    ++startCount_;
    if (startFailure_) {
        // The scripted failure is consumed here, so only the next start fails; startCount_ still
        // counts the failed start.
        fail(std::exchange(startFailure_, nullptr));
        return false;
    }
    sessionStart_ = sessionStart;
    status_ = SegmentEncoderStatus::writing;
    return true;
}

SegmentAppendResult FakeSegmentEncoder::tryAppend(const SampleBuffer& sample) {
    // Refused as the real encoders refuse them: only while writing and not finishing, and only
    // samples with pixels that come after the one taken before.
    if (status_ != SegmentEncoderStatus::writing || finishCount_ > 0) {
        error_ = refusal("the encoder is not writing");
        return SegmentAppendResult::rejected;
    }
    if (!sample.pixelBuffer) {
        error_ = refusal("the sample has no pixels");
        return SegmentAppendResult::rejected;
    }
    // compare must say greater, so a time equal to the last accepted one, earlier than it, or
    // unordered with it is refused.
    if (!sample.presentationTime.isNumeric() ||
        (lastTaken_ && compare(sample.presentationTime, *lastTaken_) != std::partial_ordering::greater)) {
        error_ = refusal("the presentation time does not follow the previous sample's");
        return SegmentAppendResult::rejected;
    }
    // This check comes after the built-in refusals and stays in force until rejectAppends is
    // called with null.
    if (appendFailure_) {
        error_ = appendFailure_;
        return SegmentAppendResult::rejected;
    }
    // notReady records nothing and leaves lastTaken_ as it was, so the same time can be offered
    // again.
    if (!ready_) return SegmentAppendResult::notReady;
    appended_.push_back(sample);
    lastTaken_ = sample.presentationTime;
    return SegmentAppendResult::accepted;
}

void FakeSegmentEncoder::finishWriting(std::function<void()> completion) {
    // Only the first finish of a writing encoder is ever completed.
    if (finishCount_++ > 0 || status_ == SegmentEncoderStatus::cancelled) return;
    pendingCompletion_ = std::move(completion);
}

void FakeSegmentEncoder::cancelWriting() {
    ++cancelCount_;
    status_ = SegmentEncoderStatus::cancelled;
    // Dropping the stored completion makes a later completeFinish do nothing, so a cancelled
    // finish never calls back.
    pendingCompletion_ = nullptr;
}

void FakeSegmentEncoder::deliver(std::string bytes, SegmentType type, std::optional<SegmentReport> report) {
    // A cancelled encoder delivers nothing, as the real one guarantees.
    if (status_ == SegmentEncoderStatus::cancelled || !handler_) return;
    handler_(std::move(bytes), type, std::move(report));
}

}  // namespace halvex
