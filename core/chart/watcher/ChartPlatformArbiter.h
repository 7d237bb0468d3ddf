#pragma once

#include <optional>

#include "core/chart/platforms/wealthcharts/WealthChartsSideTracker.h"
#include "core/chart/records/ChartPlatform.h"
#include "core/chart/records/ChartPositionTransition.h"
#include "core/chart/records/ChartSideBasis.h"
#include "core/chart/records/ChartTradeObservation.h"
#include "core/chart/watcher/ChartPlatformPlan.h"
#include "core/chart/watcher/ChartPositionDebouncer.h"

namespace halvex {

// Decides, scan by scan, which platform's reading the watcher publishes and which debouncer
// confirms it. A fixed setting publishes its platform's every reading. The automatic setting runs
// both readers and settles, for the rest of the watch, on the first platform whose reading confirms
// a transition; until then a TradingView label or position line keeps the WealthCharts reading out,
// so a TradingView chart is never read as WealthCharts. WealthCharts readings go through the side
// tracker, since the side comes from bracket rows that are not always on screen.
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
    // Whether the WealthCharts reader may run in a scan whose TradingView reading is `tradingView`:
    // not when TradingView showed a label or its position line.
    static bool wealthChartsMayRun(const ChartTradeObservation& tradingView);
    ChartPlatformSetting setting() const { return setting_; }
    const std::optional<ChartPlatform>& resolved() const { return resolved_; }
    ChartPlatform lastPublisher() const { return lastPublisher_; }
    // The debouncer whose counters and open position the status shows.
    const ChartPositionDebouncer& activeDebouncer() const;
    const wealthcharts::WealthChartsSideTracker& sides() const { return sides_; }

    bool operator==(const ChartPlatformArbiter&) const = default;

private:
    // A reader that did not run counts as a scan that saw nothing, at the other reader's time.
    static ChartTradeObservation placeholder(double observedAt);
    ChartTradeObservation published(const ChartTradeObservation& observation, const ChartPositionDebouncer& debouncer,
                                    ChartPlatform platform);
    Outcome ingestWealthCharts(const ChartTradeObservation& observation, bool latched);
    // The WealthCharts reading through the side tracker and its debouncer: the view to publish,
    // the transition and the side basis to report.
    struct WealthChartsStep {
        ChartTradeObservation published;
        std::optional<ChartPositionTransition> transition;
        ChartSideBasis sideBasis = ChartSideBasis::unknown;
    };
    WealthChartsStep stepWealthCharts(const ChartTradeObservation& observation);
    Outcome publishingTradingView(const ChartTradeObservation& observation,
                                  std::optional<ChartPositionTransition> transition, bool latched);

    ChartPlatformSetting setting_;
    std::optional<ChartPlatform> resolved_;
    ChartPositionDebouncer tradingView_;
    ChartPositionDebouncer wealthCharts_;
    wealthcharts::WealthChartsSideTracker sides_;
    ChartPlatform lastPublisher_;
};

}  // namespace halvex
