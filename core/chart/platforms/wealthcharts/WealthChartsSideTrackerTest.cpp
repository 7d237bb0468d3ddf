/*
 * Tests of the side tracker: readings are detected box observations with one evidence entry,
 * transitions wrap such a reading, and each case records transitions and then checks both views of
 * later readings against an active position.
 */
#include <gtest/gtest.h>

#include "core/chart/platforms/wealthcharts/WealthChartsSideTracker.h"

namespace halvex::wealthcharts {
namespace {

ChartTradeObservation reading(double position, std::optional<ChartSideBasis> basis) {
    ChartTradeObservation observation;
    observation.detected = true;
    observation.position = position;
    observation.sideBasis = basis;
    observation.evidence = {"wc-position-box"};
    return observation;
}

// The transition's position and its observation's position are the same value.
ChartPositionTransition confirmed(ChartPositionTransitionKind kind, double position, std::optional<ChartSideBasis> basis) {
    return {0, position, kind, reading(position, basis)};
}

TEST(WealthChartsSideTracker, AnEntryWithoutASideLocksItUntilTheClose) {
    WealthChartsSideTracker tracker;
    tracker.record(confirmed(ChartPositionTransitionKind::entry, 2, std::nullopt));
    EXPECT_EQ(tracker.tradeSign, 1);
    EXPECT_EQ(tracker.tradeBasis, ChartSideBasis::unknown);

    // Brackets now say short: the debouncer keeps the long it confirmed, the status shows the read.
    const ChartTradeObservation shortRead = reading(-2, ChartSideBasis::bracketVerb);
    // Active 2 supplies the sign, the reading's magnitude 2 the size.
    const auto views = tracker.views(shortRead, 2.0);
    EXPECT_EQ(views.debounce.position, 2);
    EXPECT_EQ(views.debounce.sideBasis, ChartSideBasis::unknown);
    EXPECT_EQ(views.debounce.badgeSide, 1);
    EXPECT_EQ(views.debounce.evidence.front(), "wc-side-locked-until-close");
    EXPECT_EQ(views.published, shortRead);

    // Still no side: both views are the locked one, evidence untouched.
    const auto unknownViews = tracker.views(reading(3, ChartSideBasis::unknown), 2.0);
    EXPECT_EQ(unknownViews.debounce, unknownViews.published);
    EXPECT_EQ(unknownViews.debounce.position, 3);
    EXPECT_EQ(unknownViews.debounce.evidence, std::vector<std::string>{"wc-position-box"});

    // An add keeps the unknown basis even though it arrives with a bracket side.
    tracker.record(confirmed(ChartPositionTransitionKind::add, 3, ChartSideBasis::bracketVerb));
    EXPECT_EQ(tracker.tradeBasis, ChartSideBasis::unknown);
    tracker.record(confirmed(ChartPositionTransitionKind::close, 0, std::nullopt));
    // A close returns the tracker to its default, equal to a fresh one.
    EXPECT_EQ(tracker, WealthChartsSideTracker{});
}

TEST(WealthChartsSideTracker, AKnownSideIsRememberedWhileTheBracketsAreOffScreen) {
    WealthChartsSideTracker tracker;
    tracker.record(confirmed(ChartPositionTransitionKind::reversal, -3, ChartSideBasis::bracketVerb));
    // Reading 3 with no side is put on the remembered short side of active -3.
    const auto views = tracker.views(reading(3, ChartSideBasis::unknown), -3.0);
    EXPECT_EQ(views.debounce, views.published);
    EXPECT_EQ(views.debounce.position, -3);
    EXPECT_EQ(views.debounce.badgeSide, -1);
    EXPECT_EQ(views.debounce.sideBasis, ChartSideBasis::bracketVerb);
    EXPECT_EQ(views.debounce.evidence.front(), "wc-side-remembered");

    // A reading with its own side passes as it is.
    const ChartTradeObservation known = reading(-1, ChartSideBasis::bracketVerb);
    // Neither size nor sign is rewritten here, though the reading shows 1 against an active -3.
    EXPECT_EQ(tracker.views(known, -3.0), (WealthChartsSideTracker::Views{known, known}));
}

TEST(WealthChartsSideTracker, ReadingsOutsideAnOpenTradePassUnchanged) {
    WealthChartsSideTracker empty;
    // No entry recorded, yet a position is open: an unknown side takes the bracket basis.
    EXPECT_EQ(empty.views(reading(2, std::nullopt), -2.0).debounce.sideBasis, ChartSideBasis::bracketVerb);
    ChartTradeObservation undetected = reading(2, std::nullopt);
    undetected.detected = false;
    // Each pair breaks one condition of an open reading: not detected, no active position, a zero
    // active position, a zero reading.
    for (const auto& [observation, active] :
         {std::pair{undetected, std::optional<double>(2.0)}, std::pair{reading(2, std::nullopt), std::optional<double>()},
          std::pair{reading(2, std::nullopt), std::optional<double>(0.0)}, std::pair{reading(0, std::nullopt), std::optional<double>(2.0)}}) {
        EXPECT_EQ(empty.views(observation, active), (WealthChartsSideTracker::Views{observation, observation}));
    }
}

}  // namespace
}  // namespace halvex::wealthcharts
