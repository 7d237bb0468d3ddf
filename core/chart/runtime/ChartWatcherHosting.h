#pragma once

#include <memory>

#include "core/capture/engine/CaptureFrameObserver.h"
#include "core/chart/tradingview/TextRecognizer.h"

namespace halvex::ChartWatcherHosting {

// The label of each watcher's vision queue.
inline constexpr const char* visionQueueLabel = "com.halvex.chart-watcher.vision";

// Makes, for the capture engine, a TradingViewChartWatcher per start over the chart readers and
// `recognizer`, scanning on a queue of its own at background priority so capture and encoding
// always come first.
CaptureFrameObserverFactory watcherFactory(std::shared_ptr<TextRecognizer> recognizer);

// What the engine answers for diagnostics while no watcher runs: the TradingView detector's texts
// around the status it reports then.
ChartWatcherDiagnostics inactiveDiagnostics(const ChartWatcherStatus& status);

}  // namespace halvex::ChartWatcherHosting
