#pragma once

#include <memory>

#include "core/chart/reading/TextRecognizer.h"
#include "core/chart/records/ChartWatcherDiagnostics.h"
#include "core/chart/records/ChartWatcherStatus.h"
#include "core/chart/runtime/ChartFrameWatcher.h"

namespace halvex::ChartWatcherHosting {

// The label of each watcher's vision queue.
inline constexpr const char* visionQueueLabel = "com.halvex.chart-watcher.vision";

// Makes a ChartWatcher per start over the chart readers and
// `recognizer`, scanning on a queue of its own at background priority so capture and encoding
// always come first.
ChartFrameWatcherFactory watcherFactory(std::shared_ptr<TextRecognizer> recognizer);

// The diagnostics while no watcher runs: the TradingView detector's texts
// around the status it reports then.
ChartWatcherDiagnostics inactiveDiagnostics(const ChartWatcherStatus& status);

}  // namespace halvex::ChartWatcherHosting
