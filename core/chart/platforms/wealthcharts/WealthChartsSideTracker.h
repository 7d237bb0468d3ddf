#pragma once

#include <cstdint>
#include <optional>

#include "core/chart/records/ChartPositionTransition.h"
#include "core/chart/records/ChartSideBasis.h"
#include "core/chart/records/ChartTradeObservation.h"

namespace halvex::wealthcharts {

// Keeps a WealthCharts trade on the side it was entered on. The position box shows no side; it
// comes from bracket rows that are not always on screen, so readings arrive with a placeholder sign
// or flip between known and unknown sides, which the debouncer would take for reversals. For each
// reading of an open position the tracker gives the view the debouncer sees and the view that is
// published. A plain value.
struct WealthChartsSideTracker {
    static constexpr const char* sideRememberedTag = "wc-side-remembered";
    static constexpr const char* sideLockedTag = "wc-side-locked-until-close";

    struct Views {
        ChartTradeObservation debounce;
        ChartTradeObservation published;

        bool operator==(const Views&) const = default;
    };

    std::optional<std::int64_t> tradeSign;  // +1 or −1: the side the trade was entered or reversed on
    std::optional<ChartSideBasis> tradeBasis;  // how that side was known; unknown without a basis

    bool operator==(const WealthChartsSideTracker&) const = default;

    void reset() { *this = WealthChartsSideTracker{}; }
    // An entry or reversal sets the trade's side, a close forgets it; adds and partial exits keep it.
    void record(const std::optional<ChartPositionTransition>& transition);
    // The two views of `observation` while the debouncer holds `activePosition`.
    Views views(const ChartTradeObservation& observation, const std::optional<double>& activePosition) const;
};

}  // namespace halvex::wealthcharts
