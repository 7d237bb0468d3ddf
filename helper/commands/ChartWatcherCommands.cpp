#include "helper/commands/ChartWatcherCommands.h"

#include "core/chart/records/ChartPlatform.h"
#include "core/chart/records/ChartWatcherDiagnostics.h"
#include "core/chart/runtime/ChartWatcherHosting.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/UTF8.h"

namespace halvex::ChartWatcherCommands {

namespace {

constexpr const char* noCaptureMessage = "No capture session is running.";

ChartWatcherStatus stoppedWithoutCapture() {
    return ChartWatcherStatus::stopped(std::nullopt, std::nullopt, false, ChartWatcherConfiguration{}, noCaptureMessage);
}

}  // namespace

ChartWatcherConfiguration configuration(const Payload& payload) {
    using C = ChartWatcherConfiguration;
    const double interval = payload.number("scanIntervalMilliseconds", C::defaultScanIntervalMilliseconds);
    const double open = payload.number("openConfirmations", C::defaultOpenConfirmations);
    const double change = payload.number("changeConfirmations", C::defaultChangeConfirmations);
    const double close = payload.number("closeConfirmations", C::defaultCloseConfirmations);
    const std::string symbol = halvexUppercased(payload.string("symbol", placeholderSymbol(ChartPlatform::tradingview)));
    const ChartPlatformSetting platform = chartPlatformSettingStrict(payload.string("chartPlatform", "tradingview"));

    ChartWatcherConfiguration configuration;
    configuration.scanIntervalMilliseconds =
        roundedIntegerInRange(interval, 250, 5000, "scanIntervalMilliseconds must be between 250 and 5000.");
    configuration.openConfirmations =
        roundedIntegerInRange(open, 1, 10, "openConfirmations must be between 1 and 10.");
    configuration.changeConfirmations =
        roundedIntegerInRange(change, 1, 10, "changeConfirmations must be between 1 and 10.");
    configuration.closeConfirmations =
        roundedIntegerInRange(close, 1, 20, "closeConfirmations must be between 1 and 20.");
    configuration.symbol = symbol;
    configuration.platform = platform;
    return configuration;
}

nlohmann::json start(CaptureEngine& engine, const Payload& payload) {
    return toJSON(engine.startChartWatcher(configuration(payload)));
}

nlohmann::json status(CaptureEngine* engine) {
    return toJSON(engine ? engine->chartWatcherStatus() : stoppedWithoutCapture());
}

nlohmann::json diagnostics(CaptureEngine* engine) {
    if (engine) return toJSON(engine->chartWatcherDiagnostics());
    return toJSON(ChartWatcherHosting::inactiveDiagnostics(stoppedWithoutCapture()));
}

nlohmann::json stop(CaptureEngine* engine) {
    return toJSON(engine ? engine->stopChartWatcher() : stoppedWithoutCapture());
}

}  // namespace halvex::ChartWatcherCommands
