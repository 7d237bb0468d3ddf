#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/capture/CaptureEngineEvent.h"
#include "core/capture/ManifestStore.h"
#include "core/capture/RollingSegmentIndex.h"
#include "core/capture/TradeManifest.h"
#include "core/capture/engine/ManifestWriter.h"

namespace halvex {

// The trades of one capture: the rolling index that pins their media and the manifests that list
// it. A change a client asks for (mark, end, release) is made on a copy of the index and counts only
// once its manifest is written, so a failed command changes nothing. Completions are written at once
// and announced ("trade-completed"); a completion whose manifest could not be written is taken back
// and announced again once a later write succeeds. Manifests that only refresh (a new segment) go to
// the ManifestWriter. Failures are reported through `emit` ("capture-error"). Used on the engine's
// queue only.
class TradeBook {
public:
    using Emit = std::function<void(CaptureEngineEvent)>;

    TradeBook(double bufferSeconds, std::shared_ptr<ManifestStore> manifests, std::shared_ptr<ManifestWriter> writer,
              Emit emit);

    const RollingSegmentIndex& index() const { return index_; }

    // Writes `sessionId`'s manifest as `changed` has it and, once that has succeeded, makes
    // `changed` the index. Throws the write failure, the index left as it was.
    TradeManifest commit(RollingSegmentIndex changed, const std::string& sessionId);
    // Forgets a trade; whether it existed. Its manifest stays as last written.
    bool forget(const std::string& sessionId);

    RollingAppendResult append(const SegmentRecord& record);
    void deferUntilWriterDrains(const std::vector<std::string>& sessionIds);
    // Whether a finishing writer still has media for the trade: it is known and not yet announced.
    bool awaitsMedia(const std::string& sessionId) const;

    // After a segment was indexed: writes and announces `completedNow`, hands every other trade's
    // refreshed manifest to the writer, and lets go of the oldest completed trades beyond the ones
    // kept.
    void segmentIndexed(const std::vector<std::string>& completedNow);
    // After a writer drained: completes and announces the parked trades it made complete.
    void writerDrained(const std::vector<std::string>& sessionIds);
    // At stop: closes every open trade at the end of the recorded media and announces them all.
    void finalizeForStop(double lastMediaAt);
    // Hands every trade's manifest to the writer again (their files were lost).
    void refreshAll();

private:
    ManifestDraft draft(const RollingSegmentIndex& index, const std::string& sessionId) const;
    // Writes the manifest and announces the completion; on failure takes the completion back and
    // reports `failure` with the error's description.
    void announce(const std::string& sessionId, const std::function<std::string(const std::string&)>& failure);

    RollingSegmentIndex index_;
    std::shared_ptr<ManifestStore> manifests_;
    std::shared_ptr<ManifestWriter> writer_;
    Emit emit_;
};

}  // namespace halvex
