/*
 * Turns a command payload into a ChartWatcherConfiguration and forwards the watcher commands to a
 * ChartWatcherHost, converting each answer to JSON. Every key is read, and the platform parsed,
 * before any range is checked. As a result, a wrongly typed later key is reported before an
 * out-of-range earlier one.
 */
#include "helper/commands/ChartWatcherCommands.h"

#include "core/chart/records/ChartPlatform.h"
#include "core/support/UTF8.h"

namespace halvex::ChartWatcherCommands {

ChartWatcherConfiguration configuration(const Payload& payload) {
    using C = ChartWatcherConfiguration;
    const double interval = payload.number("scanIntervalMilliseconds", C::defaultScanIntervalMilliseconds);
    const double open = payload.number("openConfirmations", C::defaultOpenConfirmations);
    const double change = payload.number("changeConfirmations", C::defaultChangeConfirmations);
    const double close = payload.number("closeConfirmations", C::defaultCloseConfirmations);
    // When no symbol is given, TradingView's placeholder symbol is used, and it is upper-cased
    // like any given symbol.
    const std::string symbol = halvexUppercased(payload.string("symbol", placeholderSymbol(ChartPlatform::tradingview)));
    const ChartPlatformSetting platform = chartPlatformSettingStrict(payload.string("chartPlatform", "tradingview"));

    ChartWatcherConfiguration configuration;
    // Each field has its own bounds: close confirmations allow up to 20, open and change
    // confirmations only 10.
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

// start needs a real engine, because a watcher is attached to its frames. The other commands take
// a pointer, where null means no capture and the host answers its stopped status.
nlohmann::json start(ChartWatcherHost& host, CaptureEngine& engine, const Payload& payload) {
    return toJSON(host.start(engine, configuration(payload)));
}

nlohmann::json status(ChartWatcherHost& host, CaptureEngine* engine) { return toJSON(host.status(engine)); }

nlohmann::json diagnostics(ChartWatcherHost& host, CaptureEngine* engine) { return toJSON(host.diagnostics(engine)); }

nlohmann::json stop(ChartWatcherHost& host, CaptureEngine* engine) { return toJSON(host.stop(engine)); }

}  // namespace halvex::ChartWatcherCommands
