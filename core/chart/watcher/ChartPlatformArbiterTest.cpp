#include <gtest/gtest.h>

#include "core/chart/watcher/ChartPlatformArbiter.h"

namespace halvex {
namespace {

ChartTradeObservation holding(double at, double position) {
    ChartTradeObservation observation;
    observation.observedAt = at;
    observation.detected = true;
    observation.position = position;
    observation.positionLinePresent = true;
    return observation;
}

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
    EXPECT_FALSE(second.latched);
    EXPECT_EQ(arbiter.activeDebouncer().activePosition(), 1.0);

    arbiter.reset();
    EXPECT_EQ(arbiter.activeDebouncer().activePosition(), std::nullopt);
    EXPECT_EQ(arbiter.resolved(), ChartPlatform::tradingview);
    EXPECT_EQ(arbiter.activeDebouncer().openConfirmations(), 2);
}

TEST(ChartPlatformArbiter, AReaderThatDidNotRunCountsAsAnEmptyReadingAtTheOtherReadersTime) {
    ChartPlatformArbiter arbiter(ChartPlatformSetting::tradingview, 1, 1, 1);
    ChartTradeObservation other;
    other.observedAt = 42;
    const auto outcome = arbiter.ingest(std::nullopt, other);
    EXPECT_FALSE(outcome.published.detected);
    EXPECT_EQ(outcome.published.observedAt, 42);
    EXPECT_EQ(arbiter.ingest(std::nullopt, std::nullopt).published.observedAt, 0);
}

}  // namespace
}  // namespace halvex
