#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/capture/SampleBuffer.h"
#include "core/capture/engine/CaptureStream.h"
#include "core/capture/engine/FrameTimeline.h"
#include "core/sources/ResolvedCaptureSource.h"
#include "core/support/TaskQueue.h"

namespace halvex {

// Keeps one capture stream running for the engine: starts it, stamps and counts its complete
// frames, checks every 2 s that frames still come (a stall is more than 4 s without one), and when
// the stream stops by itself replaces it after a 1 s pause on the queue's clock. Confined to the
// engine's queue except start() and finishStop(), which block their caller and must not be called
// on the queue. Every handler runs on the queue.
class StreamSupervisor : public std::enable_shared_from_this<StreamSupervisor> {
public:
    static constexpr double healthIntervalSeconds = 2.0;
    static constexpr double stallThresholdSeconds = 4.0;
    static constexpr double restartPauseSeconds = 1.0;

    struct Handlers {
        // A complete frame with a usable time stamp, with its epoch time.
        std::function<void(const SampleBuffer& sample, double frameTime)> onFrame;
        // The current stream stopped by itself (detailed reason); a restart follows after the pause.
        std::function<void(const std::string& reason)> onStreamStopped;
        // A replacement stream runs again; `message` says after what.
        std::function<void(const std::string& message)> onRestarted;
        // A replacement stream could not be made or started; no stream runs now.
        std::function<void(const std::string& message)> onRestartFailed;
        // Every health check, before the stall test, with the wall clock.
        std::function<void(double now)> onHealthCheck;
        // A stall began (with its message) or ended (nothing).
        std::function<void(const std::optional<std::string>& stallMessage)> onStallChanged;
    };

    static std::shared_ptr<StreamSupervisor> create(ResolvedCaptureSource source, CaptureStreamConfiguration settings,
                                                    std::shared_ptr<CaptureStreamFactory> factory,
                                                    std::shared_ptr<TaskQueue> queue, Handlers handlers);
    ~StreamSupervisor();
    StreamSupervisor(const StreamSupervisor&) = delete;
    StreamSupervisor& operator=(const StreamSupervisor&) = delete;

    // Makes and starts the stream, then the health checks. Throws captureAlreadyRunning while a
    // stream exists, or the platform's error when the stream cannot be made or refuses to start
    // (nothing is left running then).
    void start();
    // On the queue: from now on no frame, report or restart counts; hands over the stream to stop.
    std::shared_ptr<CaptureStream> beginStop();
    // Off the queue: stops and detaches the stream beginStop() handed over (if any), logging a
    // failure to stop.
    static void finishStop(const std::shared_ptr<CaptureStream>& stream);

    // On the queue.
    const FrameTimeline& timeline() const { return timeline_; }
    double startedAt() const { return startedAt_; }
    bool stalled() const { return stalled_; }
    // A frame came after a stall; the stall is over.
    void clearStall() { stalled_ = false; }
    std::int64_t restartCount() const { return restartCount_; }

private:
    StreamSupervisor(ResolvedCaptureSource source, CaptureStreamConfiguration settings,
                     std::shared_ptr<CaptureStreamFactory> factory, std::shared_ptr<TaskQueue> queue,
                     Handlers handlers);
    std::shared_ptr<CaptureStream> makeStream();
    void didOutputSample(const SampleBuffer& sample);
    void didStopWithError(const std::shared_ptr<CaptureStream>& reporter, std::exception_ptr error);
    void scheduleRestart(const std::string& reason);
    void restart(const std::string& reason);
    void didStartRestartedStream(const std::shared_ptr<CaptureStream>& stream, std::exception_ptr error,
                                 const std::string& reason);
    void checkHealth();

    const ResolvedCaptureSource source_;
    const CaptureStreamConfiguration settings_;
    const std::shared_ptr<CaptureStreamFactory> factory_;
    const std::shared_ptr<TaskQueue> queue_;
    const Handlers handlers_;
    std::shared_ptr<CaptureStream> stream_;
    std::shared_ptr<QueueTimer> healthTimer_;
    FrameTimeline timeline_;
    double startedAt_ = 0;
    bool stalled_ = false;
    bool stopping_ = false;
    std::int64_t restartCount_ = 0;
};

}  // namespace halvex
