/*
 * Rotates SegmentedCaptureWriters for a capture. append creates a writer lazily, each with the
 * next epoch. finishCurrent and cancelCurrent take the current writer out and add its dropped
 * frames to a running total. Finishing writers stay in finishing_, keyed by raw pointer, until
 * their drain callback removes them and reports the drained sessions. Callers of whenDrained wait
 * until finishing_ is empty.
 */
#include "core/capture/engine/WriterRotation.h"

#include <filesystem>
#include <utility>

namespace halvex {
namespace {

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

std::shared_ptr<WriterRotation> WriterRotation::create(SegmentedCaptureWriter::Configuration writerSettings,
                                                       SegmentEncoderFactory encoderFactory,
                                                       std::weak_ptr<TaskQueue> queue, Handlers handlers) {
    return std::shared_ptr<WriterRotation>(
        new WriterRotation(std::move(writerSettings), std::move(encoderFactory), std::move(queue), std::move(handlers)));
}

WriterRotation::WriterRotation(SegmentedCaptureWriter::Configuration writerSettings, SegmentEncoderFactory encoderFactory,
                               std::weak_ptr<TaskQueue> queue, Handlers handlers)
    : writerSettings_(std::move(writerSettings)),
      encoderFactory_(std::move(encoderFactory)),
      queue_(std::move(queue)),
      handlers_(std::move(handlers)) {}

std::shared_ptr<SegmentedCaptureWriter> WriterRotation::makeWriter() {
    auto settings = writerSettings_;
    // Epochs run 1, 2, 3… across writers. The failure callback passes its writer's epoch, so
    // handlers can tell which writer failed.
    settings.epoch = ++epoch_;
    std::weak_ptr<WriterRotation> weakSelf = weak_from_this();
    const std::int64_t epoch = settings.epoch;
    return SegmentedCaptureWriter::create(
        settings, queue_,
        [weakSelf](const SegmentRecord& record) {
            if (const auto self = weakSelf.lock(); self && self->handlers_.onSegment) self->handlers_.onSegment(record);
        },
        [weakSelf, epoch](const std::string& reason) {
            if (const auto self = weakSelf.lock(); self && self->handlers_.onFailure) self->handlers_.onFailure(epoch, reason);
        },
        encoderFactory_,
        [weakSelf](const std::string& directory) {
            if (const auto self = weakSelf.lock(); self && self->handlers_.onDirectoryRecreated) {
                self->handlers_.onDirectoryRecreated(directory);
            }
        });
}

void WriterRotation::append(const SampleBuffer& sample, double frameTime) {
    // A writer is made lazily after a cancel or finish left none.
    if (!current_) current_ = makeWriter();
    current_->append(sample, frameTime);
}

void WriterRotation::cancelCurrent() {
    if (const auto faulty = std::exchange(current_, nullptr)) {
        // Counted before cancelling, since framesDropped() no longer sees this writer as current.
        retire(*faulty);
        faulty->cancel();
    }
}

// Makes a fresh writer with the next epoch at once.
void WriterRotation::startNext() { current_ = makeWriter(); }

void WriterRotation::retire(const SegmentedCaptureWriter& writer) {
    framesDroppedByRetiredWriters_ += writer.droppedFrameCount();
}

bool WriterRotation::finishCurrent(const std::vector<std::string>& sessionIds) {
    const auto writer = std::exchange(current_, nullptr);
    if (!writer) return false;
    retire(*writer);
    // The map's shared_ptr keeps the writer alive until it drains, so the raw pointer stays valid
    // as a unique key.
    const SegmentedCaptureWriter* key = writer.get();
    finishing_[key] = writer;
    std::weak_ptr<WriterRotation> weakSelf = weak_from_this();
    // The writer completes through the queue, so this runs as a task of its own.
    writer->finish([weakSelf, key, sessionIds] {
        if (const auto self = weakSelf.lock()) self->writerDidDrain(key, sessionIds);
    });
    return true;
}

void WriterRotation::writerDidDrain(const SegmentedCaptureWriter* writer, const std::vector<std::string>& sessionIds) {
    finishing_.erase(writer);
    if (handlers_.onDrained) handlers_.onDrained(sessionIds);
    // Waiters run only once every finishing writer has drained. The list is swapped out before any
    // waiter runs.
    if (!finishing_.empty()) return;
    for (const auto& resume : std::exchange(drainWaiters_, {})) resume();
}

void WriterRotation::whenDrained(std::function<void()> resume) {
    if (finishing_.empty()) {
        // With nothing finishing, the waiter runs at once, inside this call.
        resume();
    } else {
        drainWaiters_.push_back(std::move(resume));
    }
}

std::set<std::string> WriterRotation::initializationsInUse() const {
    std::set<std::string> names;
    // Only file names, from both the finishing writers and the current one.
    for (const auto& [key, writer] : finishing_) names.insert(fileName(writer->initializationPath()));
    if (current_) names.insert(fileName(current_->initializationPath()));
    return names;
}

std::int64_t WriterRotation::framesDropped() const {
    // Retired writers' totals plus the live count of the current writer.
    return framesDroppedByRetiredWriters_ + (current_ ? current_->droppedFrameCount() : 0);
}

}  // namespace halvex
