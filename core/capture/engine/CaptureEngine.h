#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/CaptureEngineEvent.h"
#include "core/capture/CaptureStatus.h"
#include "core/capture/ManifestStore.h"
#include "core/capture/SegmentEncoder.h"
#include "core/capture/StartCaptureConfiguration.h"
#include "core/capture/TradeManifest.h"
#include "core/capture/engine/CaptureFolder.h"
#include "core/capture/engine/CaptureFrameObserver.h"
#include "core/capture/engine/CaptureStream.h"
#include "core/capture/engine/ManifestWriter.h"
#include "core/capture/engine/OnTradeRecorder.h"
#include "core/capture/engine/PreviewThrottle.h"
#include "core/capture/engine/StreamSupervisor.h"
#include "core/capture/engine/TradeBook.h"
#include "core/capture/engine/WriterRotation.h"
#include "core/sources/ResolvedCaptureSource.h"
#include "core/support/Clock.h"
#include "core/support/TaskQueue.h"

namespace halvex {

// What the engine needs from its surroundings: where streams and encoders come from, the queue that confines its state (with the clock that drives frame times, health checks
// and the restart pause), and the UUID of its segment folder.
struct CaptureEngineDependencies {
    static constexpr const char* sampleQueueLabel = "com.halvex.capture.samples";
    static constexpr const char* manifestQueueLabel = "com.halvex.capture.manifests";

    std::shared_ptr<CaptureStreamFactory> streamFactory;
    SegmentEncoderFactory encoderFactory;
    std::shared_ptr<Clock> clock = RealClock::shared();
    // The sample queue; a new SerialQueue on `clock` when absent.
    std::shared_ptr<TaskQueue> sampleQueue;
    // Where refreshed manifests are written; a new SerialQueue when absent.
    std::shared_ptr<TaskQueue> manifestQueue;
    // An upper-case UUID text for "capture-<UUID>"; a random one when empty.
    std::function<std::string()> makeUUID;
};

// Records one resolved source from start() until stop(), as a facade over parts that each keep one
// concern, all confined to the sample queue: the StreamSupervisor (stream, frame times, health,
// restarts), the PreviewThrottle, the WriterRotation (current and finishing segment writers), the
// OnTradeRecorder (when on-trade mode writes), the TradeBook (rolling index and manifests) and the
// CaptureFolder (segment files). A frame observer, while one is set, is offered every frame.
// Everything the engine reports leaves through the event sink.
//
// Threads: the public operations run their body on the sample queue and block the caller until it
// is done (stop() additionally blocks the caller, not the queue, while writers drain), so they must
// not be called from inside the event sink. The event sink is called on the sample queue and on the
// caller's thread for the final status of start() and stop(); it must accept calls from any thread
// and must not call back into the engine.
class CaptureEngine : public std::enable_shared_from_this<CaptureEngine> {
public:
    using EventSink = std::function<void(const CaptureEngineEvent&)>;

    static constexpr double writerBackoffInitialSeconds = 0.5;
    static constexpr double writerBackoffMaximumSeconds = 30;

    struct TradeResult {
        CaptureStatus status;
        TradeManifest manifest;
        bool operator==(const TradeResult&) const = default;
    };

    // Creates <outputDirectory>/manifests and <outputDirectory>/segments/capture-<UUID>. Throws the
    // file system's PlatformError when either cannot be created, std::invalid_argument without a
    // stream factory or an encoder factory.
    static std::shared_ptr<CaptureEngine> create(ResolvedCaptureSource selection,
                                                 StartCaptureConfiguration configuration, EventSink eventSink,
                                                 CaptureEngineDependencies dependencies);
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // Starts the stream and the health checks; emits and returns the "buffering" status. Throws
    // captureAlreadyRunning while a stream exists, or the platform's error when the stream cannot
    // be made or refuses to start (nothing is left running then).
    CaptureStatus start();
    // Lets go of the frame observer, stops the stream, finishes the current writer, waits until every finishing
    // writer has drained, completes every unfinished trade and emits and returns the final "idle"
    // status. The engine cannot be started again.
    CaptureStatus stop();
    CaptureStatus status();
    // Turns previews on or off; nothing else changes.
    void setPreviewEnabled(bool enabled);
    // The newest preview JPEG, absent before the first one.
    std::optional<std::vector<std::uint8_t>> captureDiagnosticFrame();

    // Pins the trade's pre-roll window (0 in on-trade mode, where writing starts now), writes its
    // manifest and emits "trade-marked" then the status. Throws invalidPayload for a window that
    // does not fit in time, or the manifest's write failure; nothing has changed then.
    TradeResult markTrade(const std::string& sessionId, double occurredAt, double preRollSeconds);
    // Ends the trade at occurredAt plus the post-roll. Throws tradeNotFound for an unknown id,
    // invalidPayload for an end before the mark or out of range, or the manifest's write failure;
    // nothing has changed then.
    TradeResult endTrade(const std::string& sessionId, double occurredAt, double postRollSeconds);
    // Forgets a trade (its segments lose its pin) and returns whether it existed. A trade not yet
    // complete is closed first at the end of the recorded media and its manifest written as
    // "ready", so no manifest is left "active" or "post-roll" for ever; when that write fails, the
    // failure is thrown and nothing has changed.
    bool releaseTrade(const std::string& sessionId);

    // Offers every frame from now on to `observer` (none with nullptr), replacing the one set
    // before, which is offered no frame once this returns. Ignored once stop() has begun.
    void setFrameObserver(std::shared_ptr<CaptureFrameObserver> observer);

    // The source this engine records.
    const ResolvedCaptureSource& selection() const { return selection_; }
    const std::filesystem::path& segmentDirectory() const { return folder_.path(); }
    // The queue that confines the engine's state; tests use it to script fakes in step with it.
    const std::shared_ptr<TaskQueue>& sampleQueue() const { return sampleQueue_; }

private:
    CaptureEngine(ResolvedCaptureSource selection, StartCaptureConfiguration configuration, EventSink eventSink,
                  CaptureEngineDependencies dependencies, std::shared_ptr<TaskQueue> sampleQueue);
    // Makes the parts that report back to the engine (they hold it weakly).
    void assembleParts();

    // Frames, stream reports and health.
    void didOutputFrame(const SampleBuffer& sample, double frameTime);
    void streamStopped(const std::string& reason);
    void healthChecked(double now);
    void stallChanged(const std::optional<std::string>& message);
    void failCapture(const std::string& message);

    // Writers and segments.
    void writeFrame(const SampleBuffer& sample, double frameTime);
    void recycleWriter(const std::string& reason);
    // A writer failed or could not be made: no writer is made again before the back-off has passed
    // (0.5 s, doubling up to 30 s while failures go on), and the phase shows "error" until a writer
    // has written a segment again.
    void holdOffWriters(double frameTime);
    void writerFailed(std::int64_t epoch, const std::string& reason);
    void segmentFinalized(const SegmentRecord& record);
    void writerDrained(const std::vector<std::string>& sessionIds);
    void removeUnusedInitializationSegments();
    // Ends on-trade writing: the current writer finishes for the trades it served.
    void finishOnTradeWriting();
    // A folder of the capture disappeared and was created again: say so once, make sure the other
    // folder is there too, and write every trade's manifest again.
    void outputFolderRecreated(const std::string& path);
    double lastMediaAt() const;

    CaptureStatus makeStatus() const;
    void refreshPhase();
    void emit(CaptureEngineEvent event) const;
    void emitStatus() const { emit(captureevent::Status{makeStatus()}); }
    bool isOnTradeMode() const { return configuration_.recordMode == CaptureRecordMode::onTrade; }
    double now() const { return sampleQueue_->clock()->epochNow(); }

    const ResolvedCaptureSource selection_;
    const StartCaptureConfiguration configuration_;
    const EventSink eventSink_;
    const CaptureEngineDependencies dependencies_;
    const std::shared_ptr<TaskQueue> sampleQueue_;
    // Made before the segment folder, so an output directory that cannot be written fails there.
    const std::shared_ptr<ManifestStore> manifests_;
    const CaptureFolder folder_;
    std::shared_ptr<ManifestWriter> manifestWriter_;
    std::shared_ptr<StreamSupervisor> supervisor_;
    std::shared_ptr<WriterRotation> writers_;
    std::unique_ptr<TradeBook> trades_;
    PreviewThrottle previews_;
    OnTradeRecorder onTrade_;
    std::shared_ptr<CaptureFrameObserver> frameObserver_;
    CapturePhase phase_ = CapturePhase::arming;
    std::optional<std::string> lastMessage_;
    double lastFrameStatusAt_ = 0;  // when a frame last sent the status (sample queue)
    std::int64_t writerRecycles_ = 0;
    // Writer back-off: when the next writer may be made, the next pause, and frames left unwritten.
    std::optional<double> writerRetryAt_;
    double writerBackoffSeconds_;
    bool writerFaulted_ = false;
    std::int64_t framesUnwrittenWhileWriterDown_ = 0;
    bool isStopping_ = false;
};

}  // namespace halvex
