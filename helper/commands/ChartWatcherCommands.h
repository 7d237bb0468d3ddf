#pragma once

#include <nlohmann/json.hpp>

#include "core/capture/engine/CaptureEngine.h"
#include "core/chart/records/ChartWatcherConfiguration.h"
#include "helper/protocol/Payload.h"

namespace halvex::ChartWatcherCommands {

// The watcher keys of a payload, read in order (`scanIntervalMilliseconds`, `openConfirmations`,
// `changeConfirmations`, `closeConfirmations` as rounded numbers, `symbol` trimmed and upper-cased,
// `chartPlatform` parsed strictly), then range-checked in the same order.
ChartWatcherConfiguration configuration(const Payload& payload);

// "startChartWatcher" on the running capture: answers the status the engine returns, whatever its
// phase.
nlohmann::json start(CaptureEngine& engine, const Payload& payload);
// "chartWatcherStatus", "chartWatcherDiagnostics" and "stopChartWatcher": the engine's answer, or
// without a capture the stopped status ("No capture session is running.") and its diagnostics.
nlohmann::json status(CaptureEngine* engine);
nlohmann::json diagnostics(CaptureEngine* engine);
nlohmann::json stop(CaptureEngine* engine);

}  // namespace halvex::ChartWatcherCommands
