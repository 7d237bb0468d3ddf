#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/capture/SegmentEncoder.h"
#include "core/capture/engine/CaptureStream.h"
#include "core/chart/reading/TextRecognizer.h"
#include "core/chart/runtime/ChartFrameWatcher.h"
#include "core/sources/SourceCatalog.h"
#include "core/support/NativePermissions.h"

namespace halvex {

// What the dispatcher's commands need from the process around them; tests pass fakes.
struct HelperEnvironment {
    std::shared_ptr<NativePermissions> permissions;
    // The first command-line argument: the executable path's fallback.
    std::string firstArgument;
    // The capturable displays and windows; absent in tests that do not list sources.
    std::shared_ptr<SourceCatalog> sources;
    // Where a recording gets its frames and its encoders; absent where recording cannot run.
    std::shared_ptr<CaptureStreamFactory> captureStreams;
    SegmentEncoderFactory segmentEncoders;
    // The text recogniser the chart readers use; absent where charts cannot be read.
    std::shared_ptr<TextRecognizer> textRecognizer;
    // Where a recording's chart watchers come from; absent where charts cannot be watched, and a
    // watcher start then answers the "unsupported" status.
    ChartFrameWatcherFactory chartWatchers;
    // How a long-running request (the stability probe) waits on the request thread: true after the
    // full time, false when a stop signal cut it short. Absent: an uninterrupted sleep.
    std::function<bool(std::chrono::milliseconds)> pause;
};

}  // namespace halvex
