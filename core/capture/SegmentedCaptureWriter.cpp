/*
 * Writes a segment encoder's output as files in one directory and reports each media segment as a
 * SegmentRecord. `create` builds the writer, routes the encoder's output through a weak pointer
 * onto the callback queue, and then creates the directory. `append` starts the encoder on the
 * first frame with a usable time and feeds it frames. On the queue, `handleSegment` writes the
 * initialization segment and then numbered media segments; each segment's wall-clock start is the
 * first frame's epoch plus the durations of the segments written before it. `finish` and `cancel`
 * both set `finished_`, so later appends are refused, but only `cancel` makes blocks that are
 * still queued be ignored.
 */
#include "core/capture/SegmentedCaptureWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/capture/SegmentFileNames.h"
#include "core/support/AtomicFile.h"
#include "core/support/DetailedError.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/NativeLog.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

namespace Message {
constexpr const char* startWritingFailed = "startWriting failed: ";
constexpr const char* writerStatus = "writer status ";
constexpr const char* appendRejected = "append rejected: ";
constexpr const char* initializationNotWritten = "Could not write the capture initialization segment: ";
constexpr const char* mediaBeforeInitialization =
    "A media segment arrived before its initialization segment; dropping it.";
constexpr const char* segmentNotWritten = "Could not write capture segment ";
constexpr const char* finalizingFailed = "Finalizing the capture stream failed: ";
constexpr const char* timelineDriftFormat = "Segment {} timeline drift {:.3f}s";
constexpr const char* directoryNotCreated = "Could not create the segment directory";
}  // namespace Message

// A segment's reported start may stray this many seconds from the accumulated timeline before a
// drift line is logged. The record itself never uses the reported start.
constexpr double driftToleranceSeconds = 0.5;
// Bounds, in bits per second, between which averageBitRate clamps its result.
constexpr std::int64_t minimumBitRate = 2'000'000;
constexpr std::int64_t maximumBitRate = 12'000'000;

// Runs `work` as a task of `queue` when the queue still exists.
void post(const std::weak_ptr<TaskQueue>& queue, std::function<void()> work) {
    // When the queue has been destroyed the work is dropped without a word, so a segment or
    // completion posted after that never runs.
    if (const auto alive = queue.lock()) alive->async(std::move(work));
}

}  // namespace

SegmentedCaptureWriter::SegmentedCaptureWriter(Configuration configuration, std::weak_ptr<TaskQueue> callbackQueue,
                                               SegmentHandler onSegment, FailureHandler onFailure)
    : configuration_(std::move(configuration)),
      onSegment_(std::move(onSegment)),
      onFailure_(std::move(onFailure)),
      callbackQueue_(std::move(callbackQueue)) {
    // Records carry absolute paths whatever the caller passed.
    configuration_.directory = std::filesystem::absolute(configuration_.directory).lexically_normal().string();
    // The path is fixed once per writer from its epoch, so epoch 1 gives <directory>/init-001.mp4.
    // Every record of this writer points at it.
    initializationPath_ =
        (std::filesystem::path(configuration_.directory) / SegmentFileNames::initializationFileName(configuration_.epoch))
            .string();
}

SegmentedCaptureWriter::~SegmentedCaptureWriter() = default;

std::shared_ptr<SegmentedCaptureWriter> SegmentedCaptureWriter::create(Configuration configuration,
                                                                       std::weak_ptr<TaskQueue> callbackQueue,
                                                                       SegmentHandler onSegment,
                                                                       FailureHandler onFailure,
                                                                       const SegmentEncoderFactory& encoderFactory,
                                                                       DirectoryHandler onDirectoryRecreated) {
    // The constructor is private, so the writer is built here and owned by a shared_ptr before a
    // weak pointer to it is given to the encoder.
    std::shared_ptr<SegmentedCaptureWriter> writer(new SegmentedCaptureWriter(
        std::move(configuration), std::move(callbackQueue), std::move(onSegment), std::move(onFailure)));
    // The encoder is made before the directory is created, so a factory that throws leaves no
    // directory behind. Its settings come from the already normalised configuration.
    writer->encoder_ = encoderFactory(encoderSettings(writer->configuration_));
    writer->onDirectoryRecreated_ = std::move(onDirectoryRecreated);

    // Outputs arrive on the encoder's thread: copy them onto the callback queue and only there
    // look at the writer, which may be gone by then.
    std::weak_ptr<SegmentedCaptureWriter> weakWriter = writer;
    auto queue = writer->callbackQueue_;
    // The handler holds only a weak writer and a copy of the queue, so it keeps no writer alive. A
    // block emitted after the writer is released is still posted, but it is dropped when the lock
    // fails.
    writer->encoder_->setOutputHandler(
        [weakWriter, queue](std::string bytes, SegmentType type, std::optional<SegmentReport> report) {
            post(queue, [weakWriter, bytes = std::move(bytes), type, report = std::move(report)]() mutable {
                if (const auto self = weakWriter.lock()) self->handleSegment(std::move(bytes), type, report);
            });
        });

    // If creating the directory fails here, the throw releases the new writer together with its
    // encoder.
    std::error_code error;
    std::filesystem::create_directories(writer->configuration_.directory, error);
    if (error) {
        auto failure = PlatformError::posix(error.value(), Message::directoryNotCreated);
        failure.withField("path", writer->configuration_.directory);
        throw failure;
    }
    return writer;
}

std::int64_t SegmentedCaptureWriter::averageBitRate(std::int64_t width, std::int64_t height) {
    // Any side above the cap gives the cap anyway; clamping the sides first keeps the product in range.
    const std::int64_t clampedWidth = std::clamp<std::int64_t>(width, 0, maximumBitRate);
    const std::int64_t clampedHeight = std::clamp<std::int64_t>(height, 0, maximumBitRate);
    // Capping the product as well keeps pixels * 4 within range. Because the result is clamped to
    // the same cap, this changes no answer.
    const std::int64_t pixels = std::min<std::int64_t>(clampedWidth * clampedHeight, maximumBitRate);
    // For 1920 x 1080, 2,073,600 pixels times 4 gives 8,294,400. For 640 x 480, 1,228,800 is
    // raised to 2,000,000.
    return std::clamp<std::int64_t>(pixels * 4, minimumBitRate, maximumBitRate);
}

SegmentEncoderSettings SegmentedCaptureWriter::encoderSettings(const Configuration& configuration) {
    return SegmentEncoderSettings{configuration.width, configuration.height,
                                  averageBitRate(configuration.width, configuration.height), configuration.fps,
                                  configuration.segmentSeconds};
}

bool SegmentedCaptureWriter::append(const SampleBuffer& sample, double epochNow) {
    // A finished or cancelled writer refuses frames without touching the encoder, even one that
    // was never started.
    if (finished_) return false;
    const MediaTime& presentationTime = sample.presentationTime;
    // Invalid or non-numeric times, such as indefinite ones, return false before the encoder is
    // started. They do not start the session and are not counted as dropped.
    if (!presentationTime.isValid() || !presentationTime.isNumeric()) return false;

    if (!started_) {
        // When startWriting fails, the throw leaves started_ false, so the next append tries to
        // start again. When it succeeds, the first frame's epoch becomes the timeline origin for
        // every record.
        if (!encoder_->startWriting(presentationTime)) {
            throw HalvexNativeError::writerFailed(Message::startWritingFailed + halvexDetailedError(encoder_->error()));
        }
        started_ = true;
        firstPTS_ = presentationTime;
        firstEpoch_ = epochNow;
    }

    // The status is checked on every append, so an encoder that failed between frames is reported
    // at the next frame, with its status as a number and its error detail.
    const SegmentEncoderStatus status = encoder_->status();
    if (status != SegmentEncoderStatus::writing) {
        throw HalvexNativeError::writerFailed(Message::writerStatus + std::to_string(static_cast<int>(status)) +
                                              ": " + halvexDetailedError(encoder_->error()));
    }

    // A full input is not retried: the frame is counted as dropped and the caller gets false. Only
    // an accepted frame updates the counters and the last-frame values.
    switch (encoder_->tryAppend(sample)) {
        case SegmentAppendResult::notReady:
            ++droppedFrameCount_;
            return false;
        case SegmentAppendResult::rejected:
            throw HalvexNativeError::writerFailed(Message::appendRejected + halvexDetailedError(encoder_->error()));
        case SegmentAppendResult::accepted:
            break;
    }
    ++appendedFrameCount_;
    lastFramePTS_ = presentationTime;
    lastFrameEpoch_ = epochNow;
    return true;
}

void SegmentedCaptureWriter::finish(std::function<void()> completion) {
    // With no started session there is nothing to drain, so the completion is only posted. This
    // case also covers a second finish, which completes on its own without a second finishWriting.
    if (!started_ || finished_) {
        finished_ = true;
        if (completion) post(callbackQueue_, std::move(completion));
        return;
    }
    finished_ = true;
    // The completion is carried by value so it runs exactly once even when the owner drops the
    // writer while the encoder drains.
    SegmentEncoder* encoder = encoder_.get();
    auto queue = callbackQueue_;
    auto onFailure = onFailure_;
    encoder_->finishWriting([encoder, queue, onFailure, completion = std::move(completion)]() {
        std::optional<std::string> detail;
        // Any status other than completed counts as a failed finish. The detail is read on the
        // encoder's side and carried to the queue as text.
        if (encoder->status() != SegmentEncoderStatus::completed) detail = halvexDetailedError(encoder->error());
        // This task is posted after any segments the encoder emitted before finishing. Running in
        // queue order, the failure and completion therefore follow them.
        post(queue, [detail = std::move(detail), onFailure, completion]() {
            if (detail && onFailure) onFailure(Message::finalizingFailed + *detail);
            if (completion) completion();
        });
    });
}

void SegmentedCaptureWriter::cancel() {
    // Repeat calls do nothing. A writer that was never started is only marked finished and
    // cancelled; its encoder is left untouched.
    if (finished_) return;
    finished_ = true;
    cancelled_ = true;
    if (started_) encoder_->cancelWriting();
}

void SegmentedCaptureWriter::restoreDirectory() {
    std::error_code missing;
    // With an error_code, is_directory reports false instead of throwing. A directory that cannot
    // be checked is therefore treated as missing, and recreation is tried.
    if (std::filesystem::is_directory(configuration_.directory, missing)) return;
    std::error_code error;
    std::filesystem::create_directories(configuration_.directory, error);
    if (error) return;  // the write that follows reports the failure
    // Only the bytes of a successful write are kept, so the new folder gets the same
    // initialization segment that the later media segments need.
    if (initializationWritten_) {
        try {
            halvexWriteFileAtomically(initializationPath_, initializationBytes_);
        } catch (const std::exception& failure) {
            reportFailure(Message::initializationNotWritten + std::string(failure.what()));
        }
    }
    // The handler is told even when rewriting the initialization segment failed.
    if (onDirectoryRecreated_) onDirectoryRecreated_(configuration_.directory);
}

void SegmentedCaptureWriter::reportFailure(const std::string& message) const {
    if (onFailure_) onFailure_(message);
}

void SegmentedCaptureWriter::handleSegment(std::string bytes, SegmentType type,
                                           const std::optional<SegmentReport>& report) {
    // Blocks the encoder handed out before a cancel may still be queued; a cancelled writer
    // reports nothing more.
    if (cancelled_) return;

    // This runs before every block, initialization or media, so a vanished directory exists again
    // before the write that follows.
    restoreDirectory();
    if (type == SegmentType::initialization) {
        try {
            halvexWriteFileAtomically(initializationPath_, bytes);
            // The flag and the kept bytes change only after the atomic write succeeds. A later
            // initialization block replaces both, and a failed one leaves the earlier ones in
            // place.
            initializationWritten_ = true;
            initializationBytes_ = std::move(bytes);
        } catch (const std::exception& error) {
            reportFailure(Message::initializationNotWritten + std::string(error.what()));
        }
        return;
    }

    // A media block that arrives first is reported and dropped without using up a sequence number.
    if (!initializationWritten_) {
        reportFailure(Message::mediaBeforeInitialization);
        return;
    }
    // With no appended frame there is no epoch to start the timeline from, so such a block is
    // dropped without any failure.
    if (!firstEpoch_) return;

    // Only the first track report counts. A missing report or an empty track list gives a duration
    // of 0.
    const SegmentTrackReport* track = report && !report->trackReports.empty() ? &report->trackReports.front() : nullptr;
    const double duration = track ? track->duration.seconds() : 0;
    // !(duration > 0) also rejects NaN. Zero, negative, infinite and missing durations are all
    // dropped before numbering, so the next kept segment takes the number instead.
    if (!std::isfinite(duration) || !(duration > 0)) return;

    // The number is taken before the write. A segment whose write fails still uses it up, and the
    // next segment gets the following number, such as 001-000002.
    ++sequence_;
    const std::string id = SegmentFileNames::mediaSegmentId(configuration_.epoch, sequence_);
    const std::string path =
        (std::filesystem::path(configuration_.directory) / SegmentFileNames::mediaSegmentFileName(configuration_.epoch, sequence_))
            .string();
    try {
        halvexWriteFileAtomically(path, bytes);
    } catch (const std::exception& error) {
        reportFailure(Message::segmentNotWritten + id + ": " + error.what());
        return;
    }

    // The start is computed only after a successful write, so a failed segment adds no time. With
    // a first epoch of 1000 and segments of 10 s and 9.5 s, the starts are 1000 and 1010.
    const double start = *firstEpoch_ + accumulatedSeconds_;
    accumulatedSeconds_ += duration;

    if (track->earliestPresentationTimeStamp.isValid() && track->earliestPresentationTimeStamp.isNumeric()) {
        const double reportedStart = track->earliestPresentationTimeStamp.seconds();
        if (std::isfinite(reportedStart)) {
            if (!firstReportedStart_) {
                firstReportedStart_ = reportedStart;
            } else {
                // With reported starts of 3.0 and then 23.6 for the third segment, the reported
                // offset is 20.6 and the timeline offset is 20.0. The drift of 0.6 is over the 0.5
                // tolerance, so a line is logged.
                const double drift = (reportedStart - *firstReportedStart_) - (start - *firstEpoch_);
                if (std::fabs(drift) > driftToleranceSeconds) {
                    halvexNativeLog(fmt::format(Message::timelineDriftFormat, id, drift));
                }
            }
        }
    }

    SegmentRecord record;
    record.id = id;
    record.path = path;
    record.initializationPath = initializationPath_;
    record.startedAt = start;
    record.endedAt = std::max(start, start + duration);
    record.durationSeconds = std::max(0.0, record.endedAt - record.startedAt);
    record.width = configuration_.width;
    record.height = configuration_.height;
    record.codec = segmentCodecH264;
    // This is the size of the block written to disk.
    record.byteCount = static_cast<std::int64_t>(bytes.size());
    if (onSegment_) onSegment_(record);
}

}  // namespace halvex
