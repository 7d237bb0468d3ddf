/*
 * Records one resolved source: create builds the engine inside a shared_ptr, then assembleParts
 * wires the stream supervisor, writer rotation, trade book and manifest writer to handlers that
 * reach the engine weakly and run on the sample queue. Frames flow from the supervisor's onFrame
 * into didOutputFrame, which offers each to the observer, the preview throttle and writeFrame.
 * Finished segments return through segmentFinalized into the trade book, which evicts old segments
 * and reports completed trades. Public operations run their bodies synchronously on that queue, so
 * every state field is touched there. makeStatus builds the status from the supervisor's timeline,
 * the trade index and the writer back-off, and refreshPhase derives the phase from the trade
 * index.
 */
#include "core/capture/engine/CaptureEngine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <variant>

#include <fmt/format.h>

#include "core/support/DetailedError.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/ISO8601.h"
#include "core/support/NativeLog.h"
#include "core/support/SerialQueue.h"
#include "core/support/UUID.h"

namespace halvex {
namespace {

// Texts for failure events and the log. fmt::format fills each {} in order with the reason;
// finishingEncoderFailedText takes the writer's epoch first.
constexpr const char* writerFaultText = "Capture writer fault: {}";
constexpr const char* encoderRestartedText = "Encoder restarted after a fault: {}";
constexpr const char* encoderReleasedText = "The encoder was released after a fault: {}";
constexpr const char* finishingEncoderFailedText = "Finalizing encoder {} failed: {}";
constexpr const char* missingFactoryText = "A capture engine needs a stream factory and an encoder factory.";
constexpr const char* folderRecreatedText =
    "The folder {} was removed during the capture and has been created again; the trades' manifests are "
    "being written again.";

// The stream's frame size is the source's output size, so the stream and the writers agree on
// dimensions. The queue depth is derived from that size by queueDepthFor. The pixel format is
// always BGRA and the cursor is always shown.
CaptureStreamConfiguration streamSettings(const ResolvedCaptureSource& selection,
                                          const StartCaptureConfiguration& configuration) {
    CaptureStreamConfiguration settings;
    settings.width = selection.outputWidth;
    settings.height = selection.outputHeight;
    settings.fps = configuration.fps;
    settings.queueDepth = CaptureStreamConfiguration::queueDepthFor(settings.width, settings.height);
    settings.pixelFormat = PixelFormat::bgra;
    settings.showsCursor = true;
    settings.frameMode = configuration.frameMode;
    settings.segmentSeconds = configuration.segmentSeconds;
    return settings;
}

}  // namespace

std::shared_ptr<CaptureEngine> CaptureEngine::create(ResolvedCaptureSource selection,
                                                     StartCaptureConfiguration configuration, EventSink eventSink,
                                                     CaptureEngineDependencies dependencies) {
    // Checked before construction, so no manifests or segment folder is created for an engine that
    // could never record.
    if (!dependencies.streamFactory || !dependencies.encoderFactory) throw std::invalid_argument(missingFactoryText);
    if (!dependencies.clock) dependencies.clock = RealClock::shared();
    // A supplied sample queue is used as it is; now() reads that queue's clock, which need not be
    // dependencies.clock.
    auto queue = dependencies.sampleQueue ? dependencies.sampleQueue
                                          : SerialQueue::create(CaptureEngineDependencies::sampleQueueLabel,
                                                                dependencies.clock);
    if (!dependencies.manifestQueue) {
        dependencies.manifestQueue = SerialQueue::create(CaptureEngineDependencies::manifestQueueLabel, dependencies.clock);
    }
    // The constructor is private, so make_shared cannot reach it. assembleParts has to run after
    // construction because weak_from_this() is still empty inside the constructor.
    std::shared_ptr<CaptureEngine> engine(new CaptureEngine(std::move(selection), std::move(configuration),
                                                            std::move(eventSink), std::move(dependencies),
                                                            std::move(queue)));
    engine->assembleParts();
    return engine;
}

// Members initialise in declaration order, so manifests_ creates its directory before folder_
// creates the segment folder. The folder's UUID comes from makeUUID when one is given, and is
// random otherwise.
CaptureEngine::CaptureEngine(ResolvedCaptureSource selection, StartCaptureConfiguration configuration,
                             EventSink eventSink, CaptureEngineDependencies dependencies,
                             std::shared_ptr<TaskQueue> sampleQueue)
    : selection_(std::move(selection)),
      configuration_(std::move(configuration)),
      eventSink_(std::move(eventSink)),
      dependencies_(std::move(dependencies)),
      sampleQueue_(std::move(sampleQueue)),
      manifests_(ManifestStore::create(configuration_.outputDirectory)),
      folder_(configuration_.outputDirectory, dependencies_.makeUUID ? dependencies_.makeUUID() : halvexRandomUUID()),
      previews_(selection_.source.id),
      writerBackoffSeconds_(writerBackoffInitialSeconds) {}

void CaptureEngine::assembleParts() {
    std::weak_ptr<CaptureEngine> weakSelf = weak_from_this();
    // Each handler runs on the sample queue and reaches the engine only while it exists.
    const auto onEngine = [weakSelf](auto member) {
        // Each handler locks the weak pointer and forwards its arguments to the member function. A
        // report that arrives after the engine is gone does nothing.
        return [weakSelf, member](auto&&... arguments) {
            if (const auto self = weakSelf.lock()) ((*self).*member)(std::forward<decltype(arguments)>(arguments)...);
        };
    };
    // A manifest write that fails on the manifest queue becomes a Failure event.
    manifestWriter_ = ManifestWriter::create(manifests_, dependencies_.manifestQueue, [weakSelf](const std::string& message) {
        if (const auto self = weakSelf.lock()) self->emit(captureevent::Failure{message});
    });
    // Unlike the other handlers, this one captures the raw engine pointer. The book is owned by
    // trades_ and is destroyed together with the engine.
    trades_ = std::make_unique<TradeBook>(configuration_.bufferSeconds, manifests_, manifestWriter_,
                                          [this](CaptureEngineEvent event) { emit(std::move(event)); });
    // The store may find its folder gone on any thread that writes; the engine answers on its queue.
    manifests_->setDirectoryRecreatedHandler([weakSelf, queue = std::weak_ptr<TaskQueue>(sampleQueue_)](
                                                 const std::filesystem::path& directory) {
        // The queue is held weakly and the directory is copied to a string, because the handler
        // may run on another thread after the caller's path is gone.
        if (const auto alive = queue.lock()) {
            alive->async([weakSelf, path = directory.string()] {
                if (const auto self = weakSelf.lock()) self->outputFolderRecreated(path);
            });
        }
    });

    StreamSupervisor::Handlers stream;
    stream.onFrame = onEngine(&CaptureEngine::didOutputFrame);
    stream.onStreamStopped = onEngine(&CaptureEngine::streamStopped);
    // A successful stream restart replaces the message with the restart's text and recomputes the
    // phase. It does not set the error phase.
    stream.onRestarted = [weakSelf](const std::string& message) {
        const auto self = weakSelf.lock();
        if (!self) return;
        self->lastMessage_ = message;
        self->refreshPhase();
        self->emitStatus();
    };
    // A restart that could not be made puts the engine into error, just as a stopped stream does.
    stream.onRestartFailed = onEngine(&CaptureEngine::failCapture);
    stream.onHealthCheck = onEngine(&CaptureEngine::healthChecked);
    stream.onStallChanged = onEngine(&CaptureEngine::stallChanged);
    // The supervisor is given the sample queue, so every handler above runs where the engine's
    // state lives.
    supervisor_ = StreamSupervisor::create(selection_, streamSettings(selection_, configuration_),
                                           dependencies_.streamFactory, sampleQueue_, std::move(stream));

    // Writers write into the capture folder with the stream's size, fps and segment length.
    SegmentedCaptureWriter::Configuration writerSettings;
    writerSettings.directory = folder_.path().string();
    writerSettings.width = selection_.outputWidth;
    writerSettings.height = selection_.outputHeight;
    writerSettings.fps = configuration_.fps;
    writerSettings.segmentSeconds = configuration_.segmentSeconds;
    WriterRotation::Handlers writers;
    writers.onSegment = onEngine(&CaptureEngine::segmentFinalized);
    writers.onFailure = onEngine(&CaptureEngine::writerFailed);
    writers.onDrained = onEngine(&CaptureEngine::writerDrained);
    writers.onDirectoryRecreated = onEngine(&CaptureEngine::outputFolderRecreated);
    writers_ = WriterRotation::create(writerSettings, dependencies_.encoderFactory, sampleQueue_, std::move(writers));
}

CaptureEngine::~CaptureEngine() = default;

// An empty sink drops events silently.
void CaptureEngine::emit(CaptureEngineEvent event) const {
    if (eventSink_) eventSink_(event);
}

// ----- public operations ---------------------------------------------------------------------

CaptureStatus CaptureEngine::start() {
    // Runs before the queue block; if it throws, the phase stays arming and no status is emitted.
    supervisor_->start();
    // Setting lastFrameStatusAt_ to now delays the first per-frame status until one second after
    // start.
    const auto status = sampleQueue_->sync([this] {
        phase_ = CapturePhase::buffering;
        lastMessage_.reset();
        lastFrameStatusAt_ = now();
        return makeStatus();
    });
    // Emitted on the caller's thread, outside the sample queue.
    emit(captureevent::Status{status});
    return status;
}

CaptureStatus CaptureEngine::stop() {
    // The observer is dropped and isStopping_ is set in the same queue step as beginStop. Any
    // frame that runs afterwards is therefore ignored by didOutputFrame.
    const auto stream = sampleQueue_->sync([this] {
        frameObserver_.reset();
        isStopping_ = true;
        return supervisor_->beginStop();
    });
    // Called off the sample queue, with the handle that beginStop returned.
    StreamSupervisor::finishStop(stream);

    // The promise is shared so that the drain callback keeps it alive after this block. The wait
    // below happens outside the sample queue, so the queue stays free for the writers while they
    // drain.
    auto drained = std::make_shared<std::promise<void>>();
    auto allDrained = drained->get_future();
    sampleQueue_->sync([this, drained] {
        // In rolling mode no session waits on this writer, so it finishes with an empty list.
        if (writers_->hasCurrent()) {
            // Trades still waiting for on-trade media complete once this writer has drained.
            const auto sessionIds =
                isOnTradeMode() ? onTrade_.finish([this](const std::string& id) { return trades_->awaitsMedia(id); })
                                : std::vector<std::string>{};
            trades_->deferUntilWriterDrains(sessionIds);
            writers_->finishCurrent(sessionIds);
        }
        // Registered even without a current writer, so writers that were already finishing are
        // also waited for.
        writers_->whenDrained([drained] { drained->set_value(); });
    });
    allDrained.wait();

    // Unfinished trades end at lastMediaAt: the end of the last indexed segment, else the last
    // frame, else now.
    const auto status = sampleQueue_->sync([this] {
        trades_->finalizeForStop(lastMediaAt());
        phase_ = CapturePhase::idle;
        return makeStatus();
    });
    // Every manifest on disk is final before the final status goes out.
    manifestWriter_->waitUntilWritten();
    emit(captureevent::Status{status});
    return status;
}

CaptureStatus CaptureEngine::status() {
    return sampleQueue_->sync([this] { return makeStatus(); });
}

void CaptureEngine::setPreviewEnabled(bool enabled) {
    sampleQueue_->sync([this, enabled] { previews_.setEnabled(enabled); });
}

// Absent until the throttle has produced a preview.
std::optional<std::vector<std::uint8_t>> CaptureEngine::captureDiagnosticFrame() {
    return sampleQueue_->sync([this] { return previews_.lastJPEG(); });
}

// Works on a copy of the index. commit writes the manifest and only then adopts the copy, so a
// throw leaves everything unchanged. In on-trade mode a pre-roll of 5 s becomes 0.
CaptureEngine::TradeResult CaptureEngine::markTrade(const std::string& sessionId, double occurredAt,
                                                    double preRollSeconds) {
    return sampleQueue_->sync([&] {
        auto change = trades_->index();
        // Nothing before the mark is recorded in on-trade mode, so there is no pre-roll to pin.
        change.markTrade(sessionId, occurredAt, isOnTradeMode() ? 0.0 : preRollSeconds);
        auto manifest = trades_->commit(std::move(change), sessionId);
        // Marked only after a successful commit, so a failed write never starts on-trade writing.
        if (isOnTradeMode()) onTrade_.mark(sessionId);
        phase_ = CapturePhase::inTrade;
        auto status = makeStatus();
        emit(captureevent::TradeMarked{manifest});
        emit(captureevent::Status{status});
        return TradeResult{std::move(status), std::move(manifest)};
    });
}

CaptureEngine::TradeResult CaptureEngine::endTrade(const std::string& sessionId, double occurredAt,
                                                   double postRollSeconds) {
    return sampleQueue_->sync([&] {
        // Decided on copies and committed only once the manifest is written: a failed end changes
        // nothing.
        auto change = trades_->index();
        // completed lists the trades this end completes. completedNow holds when the ending trade
        // is among them.
        const auto completed = change.endTrade(sessionId, occurredAt, postRollSeconds);
        const bool completedNow = std::find(completed.begin(), completed.end(), sessionId) != completed.end();
        // The recorder is also changed on a copy and assigned back only after commit succeeds.
        auto onTrade = onTrade_;
        std::optional<std::vector<std::string>> finishing;
        if (isOnTradeMode()) {
            // A negative post-roll counts as zero. occurredAt 100 with post-roll 8 stops at 108;
            // with post-roll -3 it stops at 100.
            const double stopAt = occurredAt + std::max(postRollSeconds, 0.0);
            // The end is judged against the last frame time, or against now before any frame has
            // arrived.
            if (onTrade.end(sessionId, stopAt, supervisor_->timeline().lastFrameAt().value_or(now()))) {
                // The finishing writer still holds this trade's last frames, even when the media
                // indexed so far already covers its window.
                finishing = onTrade.finish([&](const std::string& id) {
                    // Selects trades still in the index that either have no completion announced
                    // yet or are the one ending now.
                    return change.trades.count(id) > 0 && (!change.completionAnnounced(id) || id == sessionId);
                });
                change.deferCompletionUntilWriterDrains(*finishing);
            }
        }
        auto manifest = trades_->commit(std::move(change), sessionId);
        onTrade_ = std::move(onTrade);
        // With no current writer nothing can drain, so the trades are told at once that the writer
        // has drained.
        if (finishing && !writers_->finishCurrent(*finishing)) trades_->writerDrained(*finishing);
        refreshPhase();
        auto status = makeStatus();
        // Without finishing, a completed trade gets TradeCompleted and one still in post-roll gets
        // TradeMarked. When writing is finishing, completion follows the drain, and TradeMarked
        // goes out here only while completion has not been announced.
        if (!finishing) {
            if (completedNow) {
                emit(captureevent::TradeCompleted{manifest});
            } else {
                emit(captureevent::TradeMarked{manifest});
            }
        } else if (!trades_->index().completionAnnounced(sessionId)) {
            emit(captureevent::TradeMarked{manifest});
        }
        emit(captureevent::Status{status});
        return TradeResult{std::move(status), std::move(manifest)};
    });
}

bool CaptureEngine::releaseTrade(const std::string& sessionId) {
    return sampleQueue_->sync([&] {
        const auto& index = trades_->index();
        if (!index.trades.count(sessionId)) return false;
        // Committed before forget, so a failed manifest write throws with the trade still held.
        if (!index.completionAnnounced(sessionId)) {
            auto change = index;
            change.closeTrade(sessionId, lastMediaAt());
            trades_->commit(std::move(change), sessionId);
        }
        trades_->forget(sessionId);
        // When the recorder reports that writing should end, the current writer finishes for the
        // trades that still await media.
        if (isOnTradeMode() && onTrade_.release(sessionId, supervisor_->timeline().lastFrameAt().value_or(now()))) {
            finishOnTradeWriting();
        }
        refreshPhase();
        return true;
    });
}

// ----- frame observer ------------------------------------------------------------------------

void CaptureEngine::setFrameObserver(std::shared_ptr<CaptureFrameObserver> observer) {
    // Runs on the queue, so once this returns the previous observer is offered no further frame.
    sampleQueue_->sync([&] {
        // Once stopping, no frame goes out any more, so an observer set now would never see one.
        if (!isStopping_) frameObserver_ = std::move(observer);
    });
}

// ----- frames, stream reports and health -----------------------------------------------------

void CaptureEngine::didOutputFrame(const SampleBuffer& sample, double frameTime) {
    // Frames already queued when stop began are dropped.
    if (isStopping_) return;
    // The first frame after a stall or an error clears it, sends a status, and restarts the
    // one-second status timer.
    if (supervisor_->stalled() || phase_ == CapturePhase::error) {
        supervisor_->clearStall();
        lastMessage_.reset();
        refreshPhase();
        emitStatus();
        lastFrameStatusAt_ = now();
    }
    // The observer sees the frame first: its work never waits for the preview or the encoder.
    if (frameObserver_) frameObserver_->consider(sample.pixelBuffer, frameTime);
    // The throttle returns a preview only when one is due; the event takes it by move.
    if (auto preview = previews_.consider(*sample.pixelBuffer, frameTime)) emit(captureevent::Preview{std::move(*preview)});
    writeFrame(sample, frameTime);
    // While frames flow the status goes out once a second, so the measured rate shows from the
    // first second rather than with the first finished segment.
    if (const double time = now(); time - lastFrameStatusAt_ >= 1.0) {
        // For example, frames at 10.2 and 10.9 after a status at 10.0 send nothing; one at 11.05
        // sends a status and restarts the timer.
        lastFrameStatusAt_ = time;
        emitStatus();
    }
}

// The error phase lasts until a frame arrives or refreshPhase recomputes the phase.
void CaptureEngine::streamStopped(const std::string& reason) {
    phase_ = CapturePhase::error;
    lastMessage_ = reason;
    emit(captureevent::Failure{reason});
    emitStatus();
}

void CaptureEngine::failCapture(const std::string& message) {
    phase_ = CapturePhase::error;
    lastMessage_ = message;
    emit(captureevent::Failure{message});
    emitStatus();
}

// Health checks keep firing while no frames arrive, so on-trade writing still stops on time.
void CaptureEngine::healthChecked(double time) {
    // Without frames the clock decides when on-trade writing has passed its stop.
    if (isOnTradeMode() && onTrade_.isDue(time)) finishOnTradeWriting();
}

// With no message the stall has ended. The status is still sent, because makeStatus reads the
// stall from the supervisor.
void CaptureEngine::stallChanged(const std::optional<std::string>& message) {
    if (message) {
        lastMessage_ = *message;
        emit(captureevent::Failure{*message});
    }
    emitStatus();
}

// ----- writers and segments ------------------------------------------------------------------

void CaptureEngine::writeFrame(const SampleBuffer& sample, double frameTime) {
    // Outside a trade in on-trade mode, frames are neither written nor counted as dropped.
    if (isOnTradeMode() && !onTrade_.isWriting()) return;
    if (!writers_->hasCurrent()) {
        // During the back-off, frames are counted as unwritten so that status.framesDropped
        // includes them.
        if (writerRetryAt_ && frameTime < *writerRetryAt_) {
            ++framesUnwrittenWhileWriterDown_;
            return;
        }
        try {
            // When no writer can be made, the frame is lost and the back-off starts.
            writers_->startNext();
        } catch (...) {
            const auto detail = halvexDetailedError(std::current_exception());
            ++framesUnwrittenWhileWriterDown_;
            holdOffWriters(frameTime);
            lastMessage_ = detail;
            emit(captureevent::Failure{detail});
            emitStatus();
            return;
        }
    }
    try {
        // An append fault is logged and the writer is cancelled; the next writer waits for the
        // back-off.
        writers_->append(sample, frameTime);
    } catch (...) {
        const auto detail = halvexDetailedError(std::current_exception());
        halvexNativeLog(fmt::format(writerFaultText, detail));
        recycleWriter(detail);
    }
    // The frame time may pass the on-trade stop, and the writer finishes right after writing the
    // frame.
    if (isOnTradeMode() && onTrade_.isDue(frameTime)) finishOnTradeWriting();
}

// Failures at 10 and then 10.6 set retry times of 10.5 and 11.6 and leave a pause of 2 s. The
// pause runs 0.5, 1, 2, 4, 8, 16 and then stays at 30.
void CaptureEngine::holdOffWriters(double frameTime) {
    writerRetryAt_ = frameTime + writerBackoffSeconds_;
    writerBackoffSeconds_ = std::min(writerBackoffSeconds_ * 2, writerBackoffMaximumSeconds);
    writerFaulted_ = true;
}

// Ignored during stop. Each recycle adds to status.restartCount.
void CaptureEngine::recycleWriter(const std::string& reason) {
    if (isStopping_) return;
    ++writerRecycles_;
    lastMessage_ = reason;
    writers_->cancelCurrent();
    // In rolling mode, or while on-trade writing runs, the writer is needed again and the back-off
    // applies. Otherwise the writer is simply released until the next trade.
    if (!isOnTradeMode() || onTrade_.isWriting()) {
        emit(captureevent::Failure{fmt::format(encoderRestartedText, reason)});
        // The next writer comes with the first frame after the back-off, so a fault that persists
        // (a full disk) does not restart the encoder many times a second.
        holdOffWriters(supervisor_->timeline().lastFrameAt().value_or(now()));
    } else {
        emit(captureevent::Failure{fmt::format(encoderReleasedText, reason)});
    }
    refreshPhase();
    emitStatus();
}

// The epoch separates the current writer from finishing ones. A finishing writer's failure is only
// reported, and its writer is not recycled.
void CaptureEngine::writerFailed(std::int64_t epoch, const std::string& reason) {
    if (writers_->isCurrent(epoch)) {
        recycleWriter(reason);
        return;
    }
    emit(captureevent::Failure{fmt::format(finishingEncoderFailedText, epoch, reason)});
}

// A finished segment proves writing works again: the back-off resets to 0.5 s and the error
// message clears.
void CaptureEngine::segmentFinalized(const SegmentRecord& record) {
    if (writerFaulted_) {
        // A segment on disk again: the fault is over.
        writerFaulted_ = false;
        writerBackoffSeconds_ = writerBackoffInitialSeconds;
        lastMessage_.reset();
    }
    const auto result = trades_->append(record);
    // Segments evicted from the rolling index are deleted from the folder.
    for (const auto& evicted : result.evicted) folder_.removeEvictedSegment(evicted);
    removeUnusedInitializationSegments();
    emit(captureevent::SegmentFinalized{record});
    // Completions are processed after the SegmentFinalized event, so listeners see the segment
    // before the trades it completes.
    trades_->segmentIndexed(result.completedSessionIds);
    refreshPhase();
    emitStatus();
}

void CaptureEngine::writerDrained(const std::vector<std::string>& sessionIds) {
    trades_->writerDrained(sessionIds);
    removeUnusedInitializationSegments();
    refreshPhase();
    emitStatus();
}

// An initialization segment is kept while a live writer or any indexed segment uses it; they are
// compared by file name only.
void CaptureEngine::removeUnusedInitializationSegments() {
    auto inUse = writers_->initializationsInUse();
    for (const auto& segment : trades_->index().segments) {
        inUse.insert(std::filesystem::path(segment.initializationPath).filename().string());
    }
    folder_.removeInitializationSegmentsExcept(inUse);
}

// Ignored once stop has begun.
void CaptureEngine::outputFolderRecreated(const std::string& path) {
    if (isStopping_) return;
    // Both folders, so one event covers an output directory removed as a whole.
    folder_.ensureExists();
    manifests_->ensureDirectory();
    emit(captureevent::Failure{fmt::format(folderRecreatedText, path)});
    // Every trade's manifest is written again into the recreated folder.
    trades_->refreshAll();
}

// Falls back from the last indexed segment end to the last frame time, then to now.
double CaptureEngine::lastMediaAt() const {
    return trades_->index().latestSegmentEnd().value_or(supervisor_->timeline().lastFrameAt().value_or(now()));
}

// Only trades that still await media wait for the drain.
void CaptureEngine::finishOnTradeWriting() {
    const auto sessionIds = onTrade_.finish([this](const std::string& id) { return trades_->awaitsMedia(id); });
    trades_->deferUntilWriterDrains(sessionIds);
    // Without a writer nothing is left to drain: the trades complete now.
    if (!writers_->finishCurrent(sessionIds)) trades_->writerDrained(sessionIds);
}

// ----- status --------------------------------------------------------------------------------

CaptureStatus CaptureEngine::makeStatus() const {
    // Outside idle, a stall is reported ahead of a writer fault, and both override the stored
    // phase.
    const auto& timeline = supervisor_->timeline();
    const auto& index = trades_->index();
    CaptureStatus status;
    status.phase = phase_;
    if (phase_ != CapturePhase::idle) {
        if (supervisor_->stalled()) {
            status.phase = CapturePhase::stalled;
        } else if (writerFaulted_) {
            status.phase = CapturePhase::error;
        }
    }
    status.sourceId = selection_.source.id;
    status.sourceName = selection_.source.name;
    status.startedAt = halvexISO8601String(supervisor_->startedAt());
    status.outputDirectory = configuration_.outputDirectory.string();
    status.bufferSeconds = configuration_.bufferSeconds;
    status.segmentSeconds = configuration_.segmentSeconds;
    status.fps = configuration_.fps;
    status.segmentCount = static_cast<std::int64_t>(index.segments.size());
    status.retainedSeconds = index.retainedSeconds();
    // With several active trades, the first one listed by the index is shown.
    if (const auto active = index.activeSessionIds(); !active.empty()) status.activeTradeId = active.front();
    status.message = lastMessage_;
    status.framesCaptured = timeline.framesCaptured();
    // Frames the writers dropped plus frames that no writer could take during the back-off.
    status.framesDropped = writers_->framesDropped() + framesUnwrittenWhileWriterDown_;
    // Rounded to two decimals; for example, 29.9666 becomes 29.97.
    status.measuredFps = std::round(timeline.measuredFrameRate() * 100) / 100;
    status.lastFrameAt = timeline.lastFrameAt();
    status.stalled = supervisor_->stalled();
    // Stream restarts and writer recycles are counted together.
    status.restartCount = supervisor_->restartCount() + writerRecycles_;
    return status;
}

// An active trade wins over post-roll. With neither, every phase except idle, including arming and
// error, becomes buffering.
void CaptureEngine::refreshPhase() {
    const auto& index = trades_->index();
    if (!index.activeSessionIds().empty()) {
        phase_ = CapturePhase::inTrade;
    } else if (!index.pendingPostRollSessionIds().empty()) {
        phase_ = CapturePhase::postRoll;
    } else if (phase_ != CapturePhase::idle) {
        phase_ = CapturePhase::buffering;
    }
}

}  // namespace halvex
