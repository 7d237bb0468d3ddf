#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/capture/CaptureEngineEvent.h"
#include "core/capture/ManifestStore.h"
#include "core/capture/RollingSegmentIndex.h"
#include "core/capture/TradeManifest.h"

namespace halvex {

// The trades of one capture: the rolling index that pins their media and the manifests that list
// it. Announces completed trades ("trade-completed") and manifest failures ("capture-error")
// through `emit`; a completion whose manifest could not be written is taken back, so it is
// announced again once a later write succeeds. Used on the engine's queue only.
class TradeBook {
public:
    using Emit = std::function<void(CaptureEngineEvent)>;

    TradeBook(double bufferSeconds, std::shared_ptr<ManifestStore> manifests, Emit emit);

    const RollingSegmentIndex& index() const { return index_; }

    // Index operations; see RollingSegmentIndex.
    TradeRetention mark(const std::string& sessionId, double occurredAt, double preRollSeconds);
    std::vector<std::string> end(const std::string& sessionId, double occurredAt, double postRollSeconds);
    bool release(const std::string& sessionId);
    RollingAppendResult append(const SegmentRecord& record);
    void deferUntilWriterDrains(const std::vector<std::string>& sessionIds);
    // Whether a finishing writer still has media for the trade: it is known and not yet announced.
    bool awaitsMedia(const std::string& sessionId) const;

    // Writes the trade's manifest as the index has it now and returns it. Throws tradeNotFound for
    // an unknown id, or the write failure.
    TradeManifest writeManifest(const std::string& sessionId) const;
    void rollbackCompletion(const std::string& sessionId);

    // After a segment was indexed: rewrites every trade's manifest, announces `completedNow`, and
    // lets go of the oldest completed trades beyond the ones kept.
    void segmentIndexed(const std::vector<std::string>& completedNow);
    // After a writer drained: completes and announces the parked trades it made complete.
    void writerDrained(const std::vector<std::string>& sessionIds);
    // At stop: closes every open trade at the end of the recorded media and announces them all.
    void finalizeForStop(double lastMediaAt);

private:
    // Writes the manifest and announces the completion; on failure takes the completion back and
    // reports `failure` with the error's description.
    void announce(const std::string& sessionId, const std::function<std::string(const std::string&)>& failure);

    RollingSegmentIndex index_;
    std::shared_ptr<ManifestStore> manifests_;
    Emit emit_;
};

}  // namespace halvex
