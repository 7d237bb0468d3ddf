/*
 * Drives the arbiter scan by scan under each setting and checks what each ingest publishes,
 * whether it confirms a transition, which platform and side basis it reports, and when it latches.
 * Readings are built by small helpers: a held position with its line, a WealthCharts box with a
 * chosen side basis, and an empty scan. Confirmation counts are kept small so a transition appears
 * after a known number of scans.
 */
#include <gtest/gtest.h>

#include "core/chart/watcher/ChartPlatformArbiter.h"

namespace halvex {
namespace {

// A detected, non-zero position with its line present, which the debouncer treats as a readable
// position.
ChartTradeObservation holding(double at, double position) {
    ChartTradeObservation observation;
    observation.observedAt = at;
    observation.detected = true;
    observation.position = position;
    observation.positionLinePresent = true;
    return observation;
}

// With opening set to 2, the first reading only starts a candidate and the second confirms the
// entry.
TEST(ChartPlatformArbiter, TheTradingViewSettingPublishesEveryTradingViewReadingThroughItsDebouncer) {
    ChartPlatformArbiter arbiter(ChartPlatformSetting::tradingview, 2, 2, 4);
    EXPECT_EQ(arbiter.plan(), ChartPlatformPlan::tradingView);
    EXPECT_EQ(arbiter.resolved(), ChartPlatform::tradingview);

    const auto first = arbiter.ingest(holding(10, 1), std::nullopt);
    EXPECT_EQ(first.published, holding(10, 1));
    EXPECT_EQ(first.transition, std::nullopt);
    EXPECT_EQ(first.platform, ChartPlatform::tradingview);
    EXPECT_EQ(first.sideBasis, ChartSideBasis::badgeColour);

    const auto second = arbiter.ingest(holding(11, 1), std::nullopt);
    ASSERT_TRUE(second.transition.has_value());
    EXPECT_EQ(second.transition->kind, ChartPositionTransitionKind::entry);
    // A fixed setting never latches, since nothing is left to settle.
    EXPECT_FALSE(second.latched);
    EXPECT_EQ(arbiter.activeDebouncer().activePosition(), 1.0);

    // Reset drops the open position but keeps the setting's platform and the confirmation counts.
    arbiter.reset();
    EXPECT_EQ(arbiter.activeDebouncer().activePosition(), std::nullopt);
    EXPECT_EQ(arbiter.resolved(), ChartPlatform::tradingview);
    EXPECT_EQ(arbiter.activeDebouncer().openConfirmations(), 2);
}

// With TradingView fixed, the missing TradingView reading becomes an empty one at the WealthCharts
// reading's time, 42.
TEST(ChartPlatformArbiter, AReaderThatDidNotRunCountsAsAnEmptyReadingAtTheOtherReadersTime) {
    ChartPlatformArbiter arbiter(ChartPlatformSetting::tradingview, 1, 1, 1);
    ChartTradeObservation other;
    other.observedAt = 42;
    const auto outcome = arbiter.ingest(std::nullopt, other);
    EXPECT_FALSE(outcome.published.detected);
    EXPECT_EQ(outcome.published.observedAt, 42);
    // When neither reader ran, the placeholder time falls back to 0.
    EXPECT_EQ(arbiter.ingest(std::nullopt, std::nullopt).published.observedAt, 0);
}

ChartTradeObservation wealthChartsBox(double at, double position, ChartSideBasis basis) {
    ChartTradeObservation observation = holding(at, position);
    observation.sideBasis = basis;
    // A bracket-verb basis also sets the badge side to the sign of the position: +1 for 2, -1 for
    // -2.
    if (basis == ChartSideBasis::bracketVerb) observation.badgeSide = position > 0 ? 1 : -1;
    return observation;
}

ChartTradeObservation nothingAt(double at) {
    ChartTradeObservation observation;
    observation.observedAt = at;
    return observation;
}

// Opening set to 2: the first scan counts once while its TradingView holding of -3 is ignored, and
// the second scan opens at 2.
TEST(ChartPlatformArbiter, TheWealthChartsSettingKeepsATradeOnTheSideItOpenedWith) {
    ChartPlatformArbiter arbiter(ChartPlatformSetting::wealthcharts, 2, 2, 2);
    EXPECT_EQ(arbiter.plan(), ChartPlatformPlan::wealthCharts);
    // A TradingView reading is never looked at.
    EXPECT_EQ(arbiter.ingest(holding(1, -3), wealthChartsBox(1, 2, ChartSideBasis::unknown)).platform,
              ChartPlatform::wealthcharts);
    const auto entry = arbiter.ingest(std::nullopt, wealthChartsBox(2, 2, ChartSideBasis::unknown));
    ASSERT_TRUE(entry.transition.has_value());
    EXPECT_EQ(entry.transition->kind, ChartPositionTransitionKind::entry);
    EXPECT_EQ(entry.transition->position, 2);
    EXPECT_EQ(entry.sideBasis, ChartSideBasis::unknown);
    EXPECT_FALSE(entry.latched);

    // Brackets now say short: the status shows it, but no reversal is invented.
    for (double at : {3.0, 4.0, 5.0}) {
        const auto outcome = arbiter.ingest(std::nullopt, wealthChartsBox(at, -2, ChartSideBasis::bracketVerb));
        EXPECT_EQ(outcome.transition, std::nullopt) << at;
        EXPECT_EQ(outcome.published.position, -2);
        EXPECT_EQ(outcome.sideBasis, ChartSideBasis::unknown);
    }
    EXPECT_EQ(arbiter.activeDebouncer().activePosition(), 2.0);

    // These readings have no entry price, so nothing can be off screen: two empty scans against a
    // close count of 2 give the close at 7.
    arbiter.ingest(std::nullopt, nothingAt(6));
    const auto close = arbiter.ingest(std::nullopt, nothingAt(7));
    ASSERT_TRUE(close.transition.has_value());
    EXPECT_EQ(close.transition->kind, ChartPositionTransitionKind::close);
    // After the close the side tracker is back to its default state.
    EXPECT_EQ(arbiter.sides(), wealthcharts::WealthChartsSideTracker{});
}

TEST(ChartPlatformArbiter, TheAutomaticSettingSettlesOnTheFirstPlatformThatConfirmsATransition) {
    // TradingView confirms first: WealthCharts' half is cleared and never read again.
    ChartPlatformArbiter arbiter(ChartPlatformSetting::automatic, 2, 2, 2);
    EXPECT_EQ(arbiter.plan(), ChartPlatformPlan::both);
    // The first TradingView reading starts a candidate; WealthCharts did not run, so its debouncer
    // is fed an empty scan.
    EXPECT_FALSE(arbiter.ingest(holding(1, 1), std::nullopt).latched);
    const auto latched = arbiter.ingest(holding(2, 1), std::nullopt);
    EXPECT_TRUE(latched.latched);
    EXPECT_EQ(latched.platform, ChartPlatform::tradingview);
    EXPECT_EQ(latched.sideBasis, ChartSideBasis::badgeColour);
    EXPECT_EQ(arbiter.resolved(), ChartPlatform::tradingview);
    EXPECT_EQ(arbiter.plan(), ChartPlatformPlan::tradingView);
    // Once settled on TradingView, a WealthCharts box is ignored and the empty TradingView
    // placeholder is published.
    EXPECT_EQ(arbiter.ingest(std::nullopt, wealthChartsBox(3, 5, ChartSideBasis::unknown)).platform,
              ChartPlatform::tradingview);

    // WealthCharts confirms first: its reading is published and the platform stays until reset.
    arbiter.reset();
    EXPECT_EQ(arbiter.resolved(), std::nullopt);
    // An empty TradingView scan lets WealthCharts run; its first sighting is published but
    // confirms nothing.
    const auto seen = arbiter.ingest(nothingAt(10), wealthChartsBox(10, 1, ChartSideBasis::bracketVerb));
    EXPECT_EQ(seen.platform, ChartPlatform::wealthcharts);
    EXPECT_FALSE(seen.latched);
    const auto confirmed = arbiter.ingest(nothingAt(11), wealthChartsBox(11, 1, ChartSideBasis::bracketVerb));
    ASSERT_TRUE(confirmed.transition.has_value());
    EXPECT_TRUE(confirmed.latched);
    EXPECT_EQ(confirmed.platform, ChartPlatform::wealthcharts);
    // The basis comes from the confirming reading's own `sideBasis`.
    EXPECT_EQ(confirmed.sideBasis, ChartSideBasis::bracketVerb);
    EXPECT_EQ(arbiter.plan(), ChartPlatformPlan::wealthCharts);
    EXPECT_EQ(arbiter.activeDebouncer().activePosition(), 1.0);
    // Later TradingView readings are ignored.
    EXPECT_EQ(arbiter.ingest(holding(12, 4), wealthChartsBox(12, 1, ChartSideBasis::bracketVerb)).platform,
              ChartPlatform::wealthcharts);
}

TEST(ChartPlatformArbiter, BeforeSettlingATradingViewLabelOrLineKeepsTheWealthChartsReadingOut) {
    ChartPlatformArbiter arbiter(ChartPlatformSetting::automatic, 2, 2, 2);
    ChartTradeObservation line = nothingAt(1);
    line.positionLinePresent = true;
    // A position line alone, without a detected label, is enough to keep WealthCharts out.
    EXPECT_FALSE(ChartPlatformArbiter::wealthChartsMayRun(line));
    EXPECT_FALSE(ChartPlatformArbiter::wealthChartsMayRun(holding(1, 1)));
    EXPECT_TRUE(ChartPlatformArbiter::wealthChartsMayRun(nothingAt(1)));

    // Two WealthCharts sightings, each beside a TradingView line: nothing opens.
    for (double at : {1.0, 2.0, 3.0}) {
        line.observedAt = at;
        const auto outcome = arbiter.ingest(line, wealthChartsBox(at, 1, ChartSideBasis::unknown));
        EXPECT_EQ(outcome.platform, ChartPlatform::tradingview);
        EXPECT_EQ(outcome.transition, std::nullopt);
        // Each scan publishes the TradingView reading as it stands, and the WealthCharts debouncer
        // only ever sees empty scans.
        EXPECT_EQ(outcome.published, line);
    }
    EXPECT_EQ(arbiter.resolved(), std::nullopt);

    // WealthCharts ran and saw nothing: the TradingView reading is what is shown.
    const auto quiet = arbiter.ingest(nothingAt(4), nothingAt(4));
    EXPECT_EQ(quiet.platform, ChartPlatform::tradingview);
    EXPECT_EQ(arbiter.lastPublisher(), ChartPlatform::tradingview);
}

}  // namespace
}  // namespace halvex
