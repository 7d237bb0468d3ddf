/*
 * Holds the side of the open trade between frames: record sets or clears it from confirmed
 * transitions, and the const views turns each later reading into the debouncer's observation and
 * the published one by that state.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsSideTracker.h"

#include <cmath>

namespace halvex::wealthcharts {

void WealthChartsSideTracker::record(const std::optional<ChartPositionTransition>& transition) {
    if (!transition) return;
    switch (transition->kind) {
        case ChartPositionTransitionKind::entry:
        case ChartPositionTransitionKind::reversal:
            // Only a strictly positive position counts as long; zero falls to -1.
            tradeSign = transition->position > 0 ? 1 : -1;
            // A missing basis is stored as unknown rather than left empty, which views treats as a
            // side locked until the close; an empty tradeBasis means no entry was recorded.
            tradeBasis = transition->observation.sideBasis.value_or(ChartSideBasis::unknown);
            break;
        case ChartPositionTransitionKind::close:
            reset();
            break;
        case ChartPositionTransitionKind::add:
        case ChartPositionTransitionKind::partialExit:
            break;
    }
}

WealthChartsSideTracker::Views WealthChartsSideTracker::views(const ChartTradeObservation& observation,
                                                              const std::optional<double>& activePosition) const {
    const bool openReading = observation.detected && observation.position && std::isfinite(*observation.position) &&
                             *observation.position != 0 && activePosition && *activePosition != 0;
    if (!openReading) return {observation, observation};

    const std::int64_t activeSide = *activePosition > 0 ? 1 : -1;
    // Magnitude from the reading, sign from the active position: reading -2 with active 2 gives 2.
    const double size = std::abs(*observation.position) * static_cast<double>(activeSide);
    const ChartSideBasis readingBasis = observation.sideBasis.value_or(ChartSideBasis::unknown);
    // The active position's sign stands for the trade's side.
    const auto onTradeSide = [&](ChartSideBasis basis, const std::optional<std::string>& tag) {
        return observation.withSide(size, basis, activeSide, tag);
    };

    if (tradeBasis == ChartSideBasis::unknown) {
        // Entered without a known side: that side holds until the trade closes.
        if (readingBasis == ChartSideBasis::unknown) {
            const ChartTradeObservation locked = onTradeSide(ChartSideBasis::unknown, std::nullopt);
            return {locked, locked};
        }
        return {onTradeSide(ChartSideBasis::unknown, std::string(sideLockedTag)), observation};
    }
    if (readingBasis == ChartSideBasis::unknown) {
        // With nothing recorded tradeBasis is empty and bracketVerb stands in.
        const ChartTradeObservation remembered =
            onTradeSide(tradeBasis.value_or(ChartSideBasis::bracketVerb), std::string(sideRememberedTag));
        return {remembered, remembered};
    }
    // Both sides known: passed through even when the reading's sign differs from the active one.
    return {observation, observation};
}

}  // namespace halvex::wealthcharts
