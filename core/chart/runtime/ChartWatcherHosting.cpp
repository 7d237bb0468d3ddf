/*
 * Builds the factory that makes one chart watcher per start, and the diagnostics shown while no
 * watcher runs. One scanner over the recognizer is shared by every watcher a factory makes, while
 * each watcher gets a new serial queue of its own.
 */
#include "core/chart/runtime/ChartWatcherHosting.h"

#include "core/chart/runtime/ChartPlatformCatalog.h"
#include "core/chart/runtime/ChartReadersFrameScanner.h"
#include "core/chart/runtime/ChartWatcher.h"
#include "core/support/BackgroundPriority.h"
#include "core/support/SerialQueue.h"

namespace halvex::ChartWatcherHosting {

ChartFrameWatcherFactory watcherFactory(std::shared_ptr<TextRecognizer> recognizer) {
    auto scanner = std::make_shared<ChartReadersFrameScanner>(std::move(recognizer));
    return [scanner](const ChartWatchedWindow& window, const ChartWatcherConfiguration& configuration,
                     std::function<void(const ChartWatcherEvent&)> sink) -> std::shared_ptr<ChartFrameWatcher> {
        auto queue = SerialQueue::create(visionQueueLabel);
        // This is queued before the watcher exists, so on this serial queue it runs ahead of every
        // scan the watcher later submits.
        queue->async([] { lowerCurrentThreadToBackgroundPriority(); });
        return ChartWatcher::create(window, configuration, std::move(sink), {scanner, std::move(queue)});
    };
}

ChartWatcherDiagnostics inactiveDiagnostics(const ChartWatcherStatus& status) {
    // Always uses the catalog's tradingview entries, whatever platform setting the next watch will
    // use.
    return {ChartPlatformCatalog::detectorVersion(ChartPlatform::tradingview), status,
            ChartPlatformCatalog::requirements(ChartPlatform::tradingview),
            ChartPlatformCatalog::limitations(ChartPlatform::tradingview)};
}

}  // namespace halvex::ChartWatcherHosting
