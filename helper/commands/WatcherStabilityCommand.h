#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/capture/engine/CaptureEngine.h"
#include "core/chart/stability/WatcherStabilityReport.h"
#include "helper/commands/ChartWatcherHost.h"
#include "helper/commands/WatcherStabilityRecorder.h"
#include "helper/protocol/Payload.h"

namespace halvex::WatcherStabilityCommand {

// What the probe needs from the dispatcher around it.
struct Hooks {
    // Makes `recorder` the one the event sink appends position events to, or with nullptr none,
    // under the dispatcher's stability lock.
    std::function<void(std::shared_ptr<WatcherStabilityRecorder>)> setRecorder;
    // Waits on the request thread; false when a stop signal cut the wait short.
    std::function<bool(std::chrono::milliseconds)> pause;
    // Seconds since 1970.
    std::function<double()> now;
};

// "watcherStability": watches the running capture's chart watcher (hosted by `watchers`) for
// `durationSeconds` (5…900, default 60) without touching anything but the watcher, sampling its
// status every
// `sampleIntervalMilliseconds`, and reports what it saw. Starts the watcher (and stops it at the
// end) when none runs or `restartWatcher` is true. Blocks the request thread for the whole run.
// Throws HalvexNativeError with the protocol's messages; a failure before sampling leaves a
// watcher it started running, as a client that asked for one would expect.
WatcherStabilityReport measure(ChartWatcherHost& watchers, CaptureEngine& engine, const Payload& payload,
                               const Hooks& hooks);

}  // namespace halvex::WatcherStabilityCommand
