#include "core/chart/watcher/ChartPlatformArbiter.h"

namespace halvex {

ChartPlatformArbiter::ChartPlatformArbiter(ChartPlatformSetting setting, std::int64_t openConfirmations,
                                           std::int64_t changeConfirmations, std::int64_t closeConfirmations)
    : setting_(setting),
      resolved_(fixedPlatform(setting)),
      tradingView_(openConfirmations, changeConfirmations, closeConfirmations),
      lastPublisher_(fixedPlatform(setting).value_or(ChartPlatform::tradingview)) {}

ChartPlatformPlan ChartPlatformArbiter::plan() const {
    if (!resolved_) return ChartPlatformPlan::both;
    return *resolved_ == ChartPlatform::wealthcharts ? ChartPlatformPlan::wealthCharts : ChartPlatformPlan::tradingView;
}

ChartTradeObservation ChartPlatformArbiter::placeholder(double observedAt) {
    ChartTradeObservation observation;
    observation.observedAt = observedAt;
    return observation;
}

ChartTradeObservation ChartPlatformArbiter::published(const ChartTradeObservation& observation,
                                                      const ChartPositionDebouncer& debouncer, ChartPlatform platform) {
    lastPublisher_ = platform;
    return debouncer.positionOffScreen() ? observation.markingPositionOffScreen(true) : observation;
}

ChartPlatformArbiter::Outcome ChartPlatformArbiter::ingest(const std::optional<ChartTradeObservation>& tradingView,
                                                           const std::optional<ChartTradeObservation>& wealthCharts) {
    const ChartTradeObservation reading =
        tradingView.value_or(placeholder(wealthCharts ? wealthCharts->observedAt : 0.0));
    std::optional<ChartPositionTransition> transition = tradingView_.ingest(reading);
    return {published(reading, tradingView_, ChartPlatform::tradingview), std::move(transition),
            ChartPlatform::tradingview, ChartSideBasis::badgeColour, false};
}

void ChartPlatformArbiter::reset() {
    tradingView_.reset();
    resolved_ = fixedPlatform(setting_);
    lastPublisher_ = resolved_.value_or(ChartPlatform::tradingview);
}

}  // namespace halvex
