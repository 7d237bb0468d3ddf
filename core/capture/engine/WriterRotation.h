#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/capture/SampleBuffer.h"
#include "core/capture/SegmentEncoder.h"
#include "core/capture/SegmentRecord.h"
#include "core/capture/SegmentedCaptureWriter.h"
#include "core/support/TaskQueue.h"

namespace halvex {

// The segment writers of one capture: the current one that frames go to, and the finishing ones
// still draining their last segments. Each writer gets the next epoch, so its files never collide
// with an earlier writer's. Counts the frames every writer dropped, so the total never goes back
// when a writer is replaced. Confined to the engine's queue; every handler runs there.
class WriterRotation : public std::enable_shared_from_this<WriterRotation> {
public:
    struct Handlers {
        // A media segment of any writer was written.
        std::function<void(const SegmentRecord&)> onSegment;
        // The writer of `epoch` failed (current or finishing).
        std::function<void(std::int64_t epoch, const std::string& reason)> onFailure;
        // A finishing writer delivered its last segment and is gone; `sessionIds` were given to
        // finishCurrent() for it.
        std::function<void(const std::vector<std::string>& sessionIds)> onDrained;
        // A writer found its directory gone and created it again.
        std::function<void(const std::string& directory)> onDirectoryRecreated;
    };

    // `writerSettings` is every writer's configuration but its epoch.
    static std::shared_ptr<WriterRotation> create(SegmentedCaptureWriter::Configuration writerSettings,
                                                  SegmentEncoderFactory encoderFactory,
                                                  std::weak_ptr<TaskQueue> queue, Handlers handlers);

    // Offers a frame to the current writer, making one first when there is none. Throws what
    // making the writer throws, and the writer's HalvexNativeError when it refuses the frame (the
    // caller replaces the writer then).
    void append(const SampleBuffer& sample, double frameTime);
    bool hasCurrent() const { return current_ != nullptr; }
    bool isCurrent(std::int64_t epoch) const { return current_ && current_->epoch() == epoch; }

    // Abandons the current writer (its segment in progress is lost).
    void cancelCurrent();
    // Makes a fresh current writer now. Throws what making the writer throws.
    void startNext();
    // Lets the current writer finish; onDrained follows with `sessionIds` once its last segment is
    // written. False when there was no current writer.
    bool finishCurrent(const std::vector<std::string>& sessionIds);
    // Runs `resume` once no writer is finishing (at once when none is).
    void whenDrained(std::function<void()> resume);

    // The initialization file names of the current and the finishing writers.
    std::set<std::string> initializationsInUse() const;
    std::int64_t framesDropped() const;

private:
    WriterRotation(SegmentedCaptureWriter::Configuration writerSettings, SegmentEncoderFactory encoderFactory,
                   std::weak_ptr<TaskQueue> queue, Handlers handlers);
    std::shared_ptr<SegmentedCaptureWriter> makeWriter();
    void retire(const SegmentedCaptureWriter& writer);
    void writerDidDrain(const SegmentedCaptureWriter* writer, const std::vector<std::string>& sessionIds);

    const SegmentedCaptureWriter::Configuration writerSettings_;
    const SegmentEncoderFactory encoderFactory_;
    const std::weak_ptr<TaskQueue> queue_;
    const Handlers handlers_;
    std::shared_ptr<SegmentedCaptureWriter> current_;
    std::map<const SegmentedCaptureWriter*, std::shared_ptr<SegmentedCaptureWriter>> finishing_;
    std::vector<std::function<void()>> drainWaiters_;
    std::int64_t epoch_ = 0;
    std::int64_t framesDroppedByRetiredWriters_ = 0;
};

}  // namespace halvex
