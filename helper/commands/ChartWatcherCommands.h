#pragma once

#include <nlohmann/json.hpp>

#include "core/capture/engine/CaptureEngine.h"
#include "core/chart/records/ChartWatcherConfiguration.h"
#include "helper/commands/ChartWatcherHost.h"
#include "helper/protocol/Payload.h"

namespace halvex::ChartWatcherCommands {

// The watcher keys of a payload, read in order (`scanIntervalMilliseconds`, `openConfirmations`,
// `changeConfirmations`, `closeConfirmations` as rounded numbers, `symbol` trimmed and upper-cased,
// `chartPlatform` parsed strictly), then range-checked in the same order.
ChartWatcherConfiguration configuration(const Payload& payload);

// "startChartWatcher" on the running capture: answers the status the host returns, whatever its
// phase.
nlohmann::json start(ChartWatcherHost& host, CaptureEngine& engine, const Payload& payload);
// "chartWatcherStatus", "chartWatcherDiagnostics" and "stopChartWatcher": the host's answer, which
// without a capture is the stopped status ("No capture session is running.") and its diagnostics.
nlohmann::json status(ChartWatcherHost& host, CaptureEngine* engine);
nlohmann::json diagnostics(ChartWatcherHost& host, CaptureEngine* engine);
nlohmann::json stop(ChartWatcherHost& host, CaptureEngine* engine);

}  // namespace halvex::ChartWatcherCommands
