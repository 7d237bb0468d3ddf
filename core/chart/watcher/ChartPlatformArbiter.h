#pragma once

#include <optional>

#include "core/chart/records/ChartPlatform.h"
#include "core/chart/records/ChartSideBasis.h"
#include "core/chart/records/ChartTradeObservation.h"
#include "core/chart/watcher/ChartPlatformPlan.h"
#include "core/chart/watcher/ChartPositionDebouncer.h"
#include "core/chart/watcher/ChartPositionTransition.h"

namespace halvex {

// Decides, scan by scan, which platform's reading the watcher publishes and which debouncer
// confirms it. A fixed TradingView setting publishes every TradingView reading; the WealthCharts
// and automatic settings are not built yet, and the watcher refuses them before an arbiter exists.
// A plain value without locking: the watcher serialises access.
class ChartPlatformArbiter {
public:
    // What one scan came to.
    struct Outcome {
        ChartTradeObservation published;
        std::optional<ChartPositionTransition> transition;
        ChartPlatform platform = ChartPlatform::tradingview;
        ChartSideBasis sideBasis = ChartSideBasis::badgeColour;
        bool latched = false;  // this scan settled the platform

        bool operator==(const Outcome&) const = default;
    };

    ChartPlatformArbiter(ChartPlatformSetting setting, std::int64_t openConfirmations, std::int64_t changeConfirmations,
                         std::int64_t closeConfirmations);

    // Feeds one scan's readings (absent when that reader did not run).
    Outcome ingest(const std::optional<ChartTradeObservation>& tradingView,
                   const std::optional<ChartTradeObservation>& wealthCharts);
    // Back to the state the setting starts in; the confirmation counts stay.
    void reset();

    // Which readers the next scan runs.
    ChartPlatformPlan plan() const;
    ChartPlatformSetting setting() const { return setting_; }
    const std::optional<ChartPlatform>& resolved() const { return resolved_; }
    ChartPlatform lastPublisher() const { return lastPublisher_; }
    // The debouncer whose counters and open position the status shows.
    const ChartPositionDebouncer& activeDebouncer() const { return tradingView_; }

    bool operator==(const ChartPlatformArbiter&) const = default;

private:
    // A reader that did not run counts as a scan that saw nothing, at the other reader's time.
    static ChartTradeObservation placeholder(double observedAt);
    ChartTradeObservation published(const ChartTradeObservation& observation, const ChartPositionDebouncer& debouncer,
                                    ChartPlatform platform);

    ChartPlatformSetting setting_;
    std::optional<ChartPlatform> resolved_;
    ChartPositionDebouncer tradingView_;
    ChartPlatform lastPublisher_;
};

}  // namespace halvex
