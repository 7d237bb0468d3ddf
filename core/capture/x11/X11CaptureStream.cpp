/*
 * Captures a whole X11 screen area or a single window on its own thread at a paced rate and hands
 * each frame, fitted to the output size, to a sample task queue through a FrameGate.
 * X11CaptureStream owns a shared Worker. start() opens the connection and checks the source under
 * the lifecycle lock, then starts a thread that runs Worker::run. Each paced slot calls
 * captureFrame, which reads pixels into a pool buffer, blacks out excluded windows, draws the
 * cursor and queues delivery. A failure that ends the stream closes the gate and is reported once
 * through the stop handler. stop() and the destructor request a stop, give the thread two seconds,
 * cut the connection if it is still blocked, then join it.
 */
#include "core/capture/x11/X11CaptureStream.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "core/capture/x11/FrameGate.h"
#include "core/capture/x11/FramePacer.h"
#include "core/capture/x11/X11CursorOverlay.h"
#include "core/capture/x11/X11DamageTracker.h"
#include "core/capture/x11/X11FramePool.h"
#include "core/capture/x11/X11StreamConnection.h"
#include "core/capture/x11/X11WindowBlackout.h"
#include "core/capture/x11/X11WindowPresence.h"
#include "core/imaging/FrameFitter.h"
#include "core/imaging/x11/X11ImageReader.h"
#include "core/media/SourceFit.h"
#include "core/support/DetailedError.h"
#include "core/support/NativeLog.h"
#include "core/support/PlatformError.h"
#include "core/support/x11/XcbPointer.h"

namespace halvex::x11 {
namespace {

using Clock = FramePacer::Clock;

// Presentation times are the capture clock's time since its epoch in nanoseconds, so the timescale
// is 1e9.
constexpr std::int32_t nanosecondTimescale = 1'000'000'000;
// The X protocol's BadWindow error code. It is used as the code when a window has vanished even
// though the server sent no error.
constexpr int badWindow = 3;
// How long stop() waits for the capture thread before it cuts the connection under a request the
// server never answers.
constexpr auto stopPatience = std::chrono::seconds(2);

constexpr const char* windowIdField = "windowId";
constexpr const char* displayIdField = "displayId";
constexpr const char* windowClosedText = " being captured was closed.";
constexpr const char* windowWithdrawnText = " being captured was hidden and not shown again.";
constexpr const char* windowMissingText = " does not exist.";
constexpr const char* connectionBrokenText = "The connection to the X server broke during capture.";
constexpr const char* connectionBrokenRecovery = "Check that the X server is still running, then start the capture again.";
constexpr const char* alreadyStartedText = "The capture stream was already started.";
constexpr const char* pixelFormatText = "The X11 capture stream delivers BGRA frames only.";
constexpr const char* outputSizeText = "The capture stream has no output size.";

// Window ids are shown in hex, as X tools print them: 4194311 becomes "0x400007".
std::string hexId(std::uint32_t id) {
    std::ostringstream text;
    text << "0x" << std::hex << id;
    return text.str();
}

}  // namespace

// Shared between the stream object and the capture thread through a shared_ptr. The thread's
// lambda holds its own reference, so the worker outlives the stream when the thread is detached.
struct X11CaptureStream::Worker {
    Worker(X11CaptureStreamOptions streamOptions, ResolvedCaptureSource resolved,
           CaptureStreamConfiguration streamConfiguration, CaptureStreamFactory::FrameHandler onFrame,
           CaptureStreamFactory::StopHandler stopHandler, std::weak_ptr<TaskQueue> samples)
        : options(std::move(streamOptions)),
          source(std::move(resolved)),
          configuration(streamConfiguration),
          frames(std::make_shared<FrameGate>(std::move(onFrame))),
          onStop(std::move(stopHandler)),
          sampleQueue(std::move(samples)) {}

    bool capturesWindow() const { return source.filter.kind == CaptureContentFilter::Kind::window; }
    std::uint32_t windowId() const { return source.filter.windowId; }

    // Every error names its source: the window id in decimal for window capture, otherwise the
    // display id.
    PlatformError withSourceField(PlatformError error) const {
        if (capturesWindow()) return error.withField(windowIdField, std::to_string(windowId()));
        return error.withField(displayIdField, std::to_string(source.filter.displayId));
    }
    PlatformError windowClosed() const {
        return withSourceField(PlatformError(errorDomain, badWindow, "The window " + hexId(windowId()) + windowClosedText));
    }
    // The reason gives the unmapped grace period from the options, so the message says how long
    // the window was allowed to stay hidden.
    PlatformError windowWithdrawn() const {
        return withSourceField(PlatformError(errorDomain, 0, "The window " + hexId(windowId()) + windowWithdrawnText)
                                   .withReason("It stayed unmapped for more than " +
                                               std::to_string(options.unmappedGrace.count()) + " ms."));
    }
    // The error code is whatever xcb_connection_has_error returns. If requireHealthy throws, that
    // exception becomes the underlying cause; if it does not throw, the error carries no
    // underlying cause.
    PlatformError connectionBroken() const {
        PlatformError error(errorDomain, xcb_connection_has_error(connection->get()), connectionBrokenText);
        error.withRecovery(connectionBrokenRecovery);
        try {
            connection->requireHealthy();
        } catch (...) {
            error.withUnderlying(std::current_exception());
        }
        return withSourceField(std::move(error));
    }

    // Each key is logged at most once per stream, so a failure that repeats on every slot does not
    // flood the log.
    void logOnce(const std::string& key, const std::string& message) {
        if (loggedProblems.insert(key).second) halvexNativeLog(message);
    }

    // Connects and checks the source; throws PlatformError. Runs before the thread starts.
    void open() {
        if (configuration.pixelFormat != PixelFormat::bgra) {
            throw PlatformError(errorDomain, 0, pixelFormatText).withField("pixelFormat", fourCharacterCode(configuration.pixelFormat));
        }
        // A width or height of 0 in the configuration falls back to the source's output size: a
        // 0x0 configuration on a 1920x1080 source gives 1920x1080. Sizes above 16384 or not
        // positive are refused before connecting.
        const std::int64_t width = configuration.width > 0 ? configuration.width : source.outputWidth;
        const std::int64_t height = configuration.height > 0 ? configuration.height : source.outputHeight;
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
            throw PlatformError(errorDomain, 0, outputSizeText)
                .withField("size", std::to_string(width) + "x" + std::to_string(height));
        }
        // This can throw. start() then calls closeConnection, so a partly opened connection is not
        // left behind.
        connection.open(options.displayName);
        xcb_connection_t* c = connection->get();
        if (capturesWindow()) {
            // Structure events tell the thread at once when the window goes away or is unmapped.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            // The checked attribute change and the attribute query both go out before their
            // replies are waited on. Either one failing means the window is missing.
            const auto error = xcbOwned(
                xcb_request_check(c, xcb_change_window_attributes_checked(c, windowId(), XCB_CW_EVENT_MASK, &mask)));
            const auto attributes =
                xcbOwned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windowId()), nullptr));
            const int code = error ? error->error_code : 0;
            if (code != 0 || !attributes) {
                // requireHealthy gets the chance to throw first, so a broken connection is not
                // reported as a missing window.
                connection->requireHealthy();
                throw withSourceField(PlatformError(errorDomain, code ? code : badWindow,
                                                    "The window " + hexId(windowId()) + windowMissingText));
            }
            // A visible window is read once here, so the first slot already has a retained read. A
            // hidden one starts the presence tracker in its hidden state and captures nothing
            // until it is shown.
            if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                reader.readWindowRetained(*connection, windowId());
            } else {
                presence.startHidden();
            }
            trackChanges(windowId());
        } else {
            reader.readScreenAreaRetained(*connection, source.filter.frame.pixels());
            trackChanges(connection->root());
        }
        // The pool holds at least one buffer, even when queueDepth is zero or negative.
        buffers = X11FramePool::make(*connection, reader, width, height,
                                     static_cast<std::size_t>(std::max<std::int64_t>(1, configuration.queueDepth)));
        if (configuration.showsCursor) cursor = X11CursorOverlay::create(*connection);
    }

    // The order matters: the cursor overlay, the shared buffers and the reader's retained image
    // all use the connection, so they are released before it closes.
    void closeConnection() {
        cursor.reset();
        buffers.shared.reset();  // detached from the server while the connection is still open
        if (connection) reader.releaseRetained(*connection);
        connection.close();
    }

    // Returns false if the thread is still running when the patience runs out.
    bool waitUntilFinished(std::chrono::milliseconds patience) {
        std::unique_lock guard(lock);
        return wake.wait_for(guard, patience, [&] { return finished; });
    }

    void requestStop() {
        {
            std::lock_guard guard(lock);
            stopRequested = true;
        }
        wake.notify_all();
    }

    // Each pass sleeps until the pacer's next due time or a stop request, whichever comes first. A
    // detached worker keeps pacing but captures nothing until stop is requested. finished is set
    // only after the connection is closed, and endThread waits on that.
    void run() {
        FramePacer pacer(Clock::now(), configuration.fps);
        for (;;) {
            {
                std::unique_lock guard(lock);
                // wait_until returns the predicate's value, so true means a stop was requested
                // rather than a timeout.
                if (wake.wait_until(guard, pacer.due(), [&] { return stopRequested; })) break;
            }
            if (!detached.load()) {
                if (auto failure = captureFrame()) {
                    report(std::move(*failure));
                    break;
                }
            }
            pacer.advance(Clock::now());
        }
        closeConnection();
        {
            std::lock_guard guard(lock);
            finished = true;
        }
        wake.notify_all();
    }

    // Failures after a stop request are dropped, because the stop was asked for. A detached stream
    // does not call onStop.
    void report(PlatformError failure) {
        {
            std::lock_guard guard(lock);
            if (stopRequested) return;
        }
        // Frames still queued would arrive after the report.
        frames->close();
        if (!detached.load() && onStop) onStop(std::make_exception_ptr(std::move(failure)));
    }

    // With frames only on change, what the server says changed decides when a frame is taken.
    void trackChanges(xcb_drawable_t drawable) {
        // Outside the changed-frame mode no tracker exists, so captureFrame takes a frame on every
        // slot.
        if (configuration.frameMode != CaptureFrameMode::changed) return;
        changes = X11DamageTracker::track(*connection, drawable, configuration.segmentSeconds);
        // track yields nothing without the DAMAGE extension; frames are then taken on every slot.
        if (!changes) logOnce("damage", "X11: the server has no DAMAGE extension; every frame is recorded.");
    }

    void noteChanges(const xcb_generic_event_t& event) {
        if (changes) changes->note(event);
    }

    // The failure a presence verdict stands for, if any.
    std::optional<PlatformError> failureOf(X11WindowPresence::Verdict verdict) const {
        switch (verdict) {
        case X11WindowPresence::Verdict::readable: return std::nullopt;
        case X11WindowPresence::Verdict::closed: return windowClosed();
        case X11WindowPresence::Verdict::withdrawn: return windowWithdrawn();
        case X11WindowPresence::Verdict::connectionBroken: return connectionBroken();
        }
        return std::nullopt;
    }

    // After a failed read: a stream-ending failure, or nothing when the next slot may succeed.
    std::optional<PlatformError> classifyReadFailure(const PlatformError& error) {
        // A broken connection ends the stream. A window that closed or was withdrawn ends it too.
        // A window that is merely hidden skips the slot quietly. Any other read error is logged
        // once per description and skipped.
        if (!connection->healthy()) return connectionBroken();
        if (capturesWindow()) {
            if (auto failure = failureOf(presence.check(*connection))) return failure;
            if (presence.hidden()) return std::nullopt;
        }
        logOnce(error.description(), "X11 capture skipped a frame: " + halvexDetailedError(error));
        return std::nullopt;
    }

    // One slot of the schedule. Returns the failure that ends the stream, if any.
    std::optional<PlatformError> captureFrame() {
        // For window capture, pending events are drained first. A destroy notification ends the
        // stream, and every other event goes to the change tracker. While the window is hidden,
        // each slot rechecks presence and ends the stream only on a verdict that stands for a
        // failure.
        if (!connection->healthy()) return connectionBroken();
        xcb_connection_t* c = connection->get();
        const auto other = [this](const xcb_generic_event_t& event) { noteChanges(event); };
        if (capturesWindow()) {
            if (presence.destroyedAfterEvents(*connection, other)) return windowClosed();
            if (presence.hidden()) {
                if (auto failure = failureOf(presence.check(*connection))) return failure;
                if (presence.hidden()) return std::nullopt;
            }
        } else {
            while (const auto event = xcbOwned(xcb_poll_for_event(c))) other(*event);
        }
        // Slot time in seconds since the clock's epoch. The change tracker uses it to decide when
        // a frame is due.
        const double tickAt = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        if (changes && !changes->shouldTake(tickAt)) return std::nullopt;
        // No buffer means every pool buffer is still in flight. The slot is skipped and counted
        // rather than waited on.
        auto buffer = buffers.pool->acquire();
        if (!buffer) {
            skippedForBuffers.fetch_add(1);
            return std::nullopt;
        }
        // Cleared before the read; put back when this frame does not get out.
        if (changes) changes->subtract(*connection);
        // Restores the cleared changes on every path that returns without queuing the frame,
        // including a failed read, a failed fit and a closed gate.
        struct ChangeKeeper {
            std::optional<X11DamageTracker>& changes;
            bool delivered = false;
            ~ChangeKeeper() {
                if (!delivered && changes) changes->restore();
            }
        } keeper{changes};
        // The cursor's image and the window's position travel while the pixels are read.
        std::optional<xcb_translate_coordinates_cookie_t> windowPosition;
        if (cursor) {
            cursor->request();
            if (capturesWindow()) windowPosition = xcb_translate_coordinates(c, windowId(), connection->root(), 0, 0);
        }
        const auto capturedAt = Clock::now();
        MutableImageView view;
        bool intoBuffer = false;  // the server wrote straight into `buffer`
        try {
            // A shared-memory target exists only when the pool has a shared part for this buffer.
            const auto target = buffers.shared ? buffers.shared->targetOf(*buffer) : std::nullopt;
            if (target && directReads && reader.sharedMemoryUsable()) {
                view = capturesWindow() ? reader.readWindowInto(*connection, windowId(), *target)
                                        : reader.readScreenAreaInto(*connection, source.filter.frame.pixels(), *target);
                // An empty view from the direct read turns direct reads off, and the retained read
                // below is used instead.
                intoBuffer = static_cast<bool>(view);
                directReads = intoBuffer;
            }
            if (!intoBuffer) {
                view = capturesWindow() ? reader.readWindowRetained(*connection, windowId())
                                        : reader.readScreenAreaRetained(*connection, source.filter.frame.pixels());
                // Back to direct reads once the source has the output's size again.
                directReads = fitsWithoutScaling(view.width, view.height, buffer->width(), buffer->height());
            }
        } catch (const PlatformError& error) {
            // The coordinate reply that was requested is discarded, so it does not stay pending on
            // the connection.
            if (windowPosition) xcb_discard_reply(c, windowPosition->sequence);
            return classifyReadFailure(error);
        }
        // Negative frame coordinates are clamped to 0 for cursor placement and blackout on a
        // display. For a window, the translated position replaces them when the cursor is shown;
        // otherwise they stay as they are.
        int originX = std::max(0, static_cast<int>(source.filter.frame.x));
        int originY = std::max(0, static_cast<int>(source.filter.frame.y));
        if (capturesWindow()) {
            if (windowPosition) {
                // If the coordinate reply is missing, the cursor is placed as if the window were
                // at the root's origin.
                const auto position = xcbOwned(xcb_translate_coordinates_reply(c, *windowPosition, nullptr));
                originX = position ? position->dst_x : 0;
                originY = position ? position->dst_y : 0;
            }
        } else {
            blackOutWindows(*connection, source.filter.excludedWindowIds, view, originX, originY);
        }
        if (cursor) cursor->drawOnto(view, originX, originY);
        // A direct read already filled the pool buffer, so the fitter is only told so. Otherwise
        // the view is scaled or copied into the buffer, and a failure skips the slot.
        if (intoBuffer) {
            fitter.filledWhole(*buffer);
        } else if (!fitter.fit(view, *buffer)) {
            logOnce("fit", "X11 capture skipped a frame: the captured pixels could not be scaled to the output size.");
            return std::nullopt;
        }
        SampleBuffer sample;
        sample.pixelBuffer = std::move(buffer);
        sample.presentationTime = MediaTime::make(
            std::chrono::duration_cast<std::chrono::nanoseconds>(capturedAt.time_since_epoch()).count(),
            nanosecondTimescale);
        sample.isComplete = true;
        // Checked last, so a stream that was detached or closed during the read queues nothing.
        // The keeper then puts the changes back.
        if (detached.load() || !frames->isOpen()) return std::nullopt;
        const auto queue = sampleQueue.lock();
        if (!queue) return std::nullopt;
        submitted.fetch_add(1);
        // The task holds its own reference to the gate. A delivery queued before close() still
        // finds the gate and is refused there.
        queue->async([gate = frames, sample = std::move(sample)] { gate->deliver(sample); });
        keeper.delivered = true;
        // Only a queued frame counts as taken for the change tracker's timing.
        if (changes) changes->taken(tickAt);
        return std::nullopt;
    }

    const X11CaptureStreamOptions options;
    const ResolvedCaptureSource source;
    const CaptureStreamConfiguration configuration;
    const std::shared_ptr<FrameGate> frames;
    const CaptureStreamFactory::StopHandler onStop;
    const std::weak_ptr<TaskQueue> sampleQueue;

    // Used by start() before the thread exists, then by the thread alone (but for cut()).
    X11StreamConnection connection;
    X11ImageReader reader;
    FrameFitter fitter;
    X11FramePool buffers;
    // Starts true, so the first frame tries a direct read.
    bool directReads = true;  // the last frame's size allowed reading straight into a pool buffer
    std::optional<X11DamageTracker> changes;  // frames only on change
    // Constructed from source and options, which are declared earlier and so are initialized
    // first.
    X11WindowPresence presence{source.filter.windowId, options.unmappedGrace};
    std::unique_ptr<X11CursorOverlay> cursor;
    std::set<std::string> loggedProblems;

    std::mutex lock;
    std::condition_variable wake;
    bool stopRequested = false;
    // Set under lock after closeConnection, so waiting on it tells endThread the thread no longer
    // uses the connection.
    bool finished = false;  // the thread has let go of the connection

    // These are read and written from other threads without the lock.
    std::atomic<bool> detached{false};
    std::atomic<std::int64_t> skippedForBuffers{0};
    std::atomic<std::int64_t> submitted{0};
};

// Only builds the worker. Nothing connects to the server until start().
X11CaptureStream::X11CaptureStream(X11CaptureStreamOptions options, ResolvedCaptureSource source,
                                   CaptureStreamConfiguration configuration,
                                   CaptureStreamFactory::FrameHandler onFrame, CaptureStreamFactory::StopHandler onStop,
                                   std::weak_ptr<TaskQueue> sampleQueue)
    : worker_(std::make_shared<Worker>(std::move(options), std::move(source), configuration, std::move(onFrame),
                                       std::move(onStop), std::move(sampleQueue))) {}

// The gate is closed after the thread ends, so queued deliveries that run later reach no handler.
X11CaptureStream::~X11CaptureStream() {
    endThread(thread_);
    worker_->frames->close();
}

// A stop is requested first, so the thread leaves its wait. If it does not finish within two
// seconds, cutting the connection releases a request blocked on the server, and join then returns.
void X11CaptureStream::endThread(std::thread& thread) {
    worker_->requestStop();
    if (!thread.joinable()) return;
    // From a handler on the capture thread the thread cannot be joined; it ends once the handler
    // returns and submits nothing more, since the stop is already requested.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
        return;
    }
    if (!worker_->waitUntilFinished(stopPatience)) {
        halvexNativeLog("X11 capture: the X server stopped answering; closing the stream's connection.");
        worker_->connection.cut();
    }
    thread.join();
}

// Opening runs under the lifecycle lock, so concurrent starts cannot both open. The thread
// captures its own reference to the worker. Any failure closes what open() made. The completion
// runs outside the lock, with a null error on success and an error on a second start.
void X11CaptureStream::start(Completion completion) {
    std::exception_ptr error;
    {
        std::lock_guard guard(lifecycle_);
        if (phase_ != Phase::created) {
            error = std::make_exception_ptr(worker_->withSourceField(PlatformError(errorDomain, 0, alreadyStartedText)));
        } else {
            try {
                worker_->open();
                thread_ = std::thread([worker = worker_] { worker->run(); });
                phase_ = Phase::running;
            } catch (...) {
                error = std::current_exception();
                worker_->closeConnection();
            }
        }
    }
    if (completion) completion(error);
}

// Any phase may be stopped. The thread is taken under the lock and ended outside it, so a second
// stop gets an empty thread and only requests a stop again. The completion always gets a null
// error.
void X11CaptureStream::stop(Completion completion) {
    std::thread finishing;
    {
        std::lock_guard guard(lifecycle_);
        phase_ = Phase::stopped;
        finishing = std::move(thread_);
    }
    endThread(finishing);
    worker_->frames->close();
    if (completion) completion(nullptr);
}

// The thread is not ended. It keeps pacing without capturing, and a later failure is not reported.
void X11CaptureStream::detach() {
    worker_->detached.store(true);
    worker_->frames->close();
}

// The number of slots skipped because every pool buffer was still in use.
std::int64_t X11CaptureStream::framesSkippedForBuffers() const { return worker_->skippedForBuffers.load(); }

// The number of frames queued for delivery; some may still be refused by a closed gate.
std::int64_t X11CaptureStream::framesSubmitted() const { return worker_->submitted.load(); }

}  // namespace halvex::x11
