/*
 * Routes each scan's two optional readings to one of two position debouncers and reports whose
 * reading is published. `resolved_` holds the settled platform: a fixed setting starts with it,
 * while the automatic setting starts empty and fills it on the first confirmed transition, after
 * which only that platform's branch of ingest runs until reset. Actual WealthCharts readings go
 * through the side tracker before their debouncer, and the tracker is told of each resulting
 * transition. `lastPublisher_` follows whichever platform published last, so the status can pick a
 * debouncer before anything has settled.
 */
#include "core/chart/watcher/ChartPlatformArbiter.h"

#include <utility>

namespace halvex {

// Both debouncers take the same confirmation counts; with no fixed platform the last publisher
// starts as TradingView.
ChartPlatformArbiter::ChartPlatformArbiter(ChartPlatformSetting setting, std::int64_t openConfirmations,
                                           std::int64_t changeConfirmations, std::int64_t closeConfirmations)
    : setting_(setting),
      resolved_(fixedPlatform(setting)),
      tradingView_(openConfirmations, changeConfirmations, closeConfirmations),
      wealthCharts_(openConfirmations, changeConfirmations, closeConfirmations),
      lastPublisher_(fixedPlatform(setting).value_or(ChartPlatform::tradingview)) {}

ChartPlatformPlan ChartPlatformArbiter::plan() const {
    // An empty `resolved_` is only possible under the automatic setting, so both readers run.
    if (!resolved_) return ChartPlatformPlan::both;
    return *resolved_ == ChartPlatform::wealthcharts ? ChartPlatformPlan::wealthCharts : ChartPlatformPlan::tradingView;
}

bool ChartPlatformArbiter::wealthChartsMayRun(const ChartTradeObservation& tradingView) {
    return !tradingView.detected && !tradingView.positionLinePresent;
}

const ChartPositionDebouncer& ChartPlatformArbiter::activeDebouncer() const {
    // Before settling, the status follows whichever platform published the previous scan.
    const ChartPlatform active = resolved_.value_or(lastPublisher_);
    return active == ChartPlatform::wealthcharts ? wealthCharts_ : tradingView_;
}

ChartTradeObservation ChartPlatformArbiter::placeholder(double observedAt) {
    ChartTradeObservation observation;
    observation.observedAt = observedAt;
    return observation;
}

ChartTradeObservation ChartPlatformArbiter::published(const ChartTradeObservation& observation,
                                                      const ChartPositionDebouncer& debouncer, ChartPlatform platform) {
    // Every published outcome goes through here, which keeps `lastPublisher_` in step with
    // `Outcome::platform`.
    lastPublisher_ = platform;
    return debouncer.positionOffScreen() ? observation.markingPositionOffScreen(true) : observation;
}

ChartPlatformArbiter::WealthChartsStep ChartPlatformArbiter::stepWealthCharts(const ChartTradeObservation& observation) {
    // The tracker gives two views of the reading: one for the debouncer to confirm and one to
    // publish, so the shown side can differ from the side the open trade is held at.
    const wealthcharts::WealthChartsSideTracker::Views views = sides_.views(observation, wealthCharts_.activePosition());
    std::optional<ChartPositionTransition> transition = wealthCharts_.ingest(views.debounce);
    // The basis is read before `record`, which may change the tracker (after a close it compares
    // equal to a default tracker); a basis carried by the transition's own observation takes
    // precedence.
    ChartSideBasis basis = sides_.tradeBasis.value_or(ChartSideBasis::unknown);
    if (transition && transition->observation.sideBasis) basis = *transition->observation.sideBasis;
    sides_.record(transition);
    return {views.published, std::move(transition), basis};
}

ChartPlatformArbiter::Outcome ChartPlatformArbiter::ingestWealthCharts(const ChartTradeObservation& observation,
                                                                       bool latched) {
    WealthChartsStep step = stepWealthCharts(observation);
    return {published(step.published, wealthCharts_, ChartPlatform::wealthcharts), std::move(step.transition),
            ChartPlatform::wealthcharts, step.sideBasis, latched};
}

ChartPlatformArbiter::Outcome ChartPlatformArbiter::publishingTradingView(
    const ChartTradeObservation& observation, std::optional<ChartPositionTransition> transition, bool latched) {
    return {published(observation, tradingView_, ChartPlatform::tradingview), std::move(transition),
            ChartPlatform::tradingview, ChartSideBasis::badgeColour, latched};
}

ChartPlatformArbiter::Outcome ChartPlatformArbiter::ingest(const std::optional<ChartTradeObservation>& tradingView,
                                                           const std::optional<ChartTradeObservation>& wealthCharts) {
    // A reader that did not run gets an empty reading at the other reader's time, or at 0 when
    // neither ran.
    const ChartTradeObservation tv = tradingView.value_or(placeholder(wealthCharts ? wealthCharts->observedAt : 0.0));
    const ChartTradeObservation wc = wealthCharts.value_or(placeholder(tradingView ? tradingView->observedAt : 0.0));

    // Once settled on WealthCharts, the TradingView reading is not looked at at all.
    if (resolved_ == ChartPlatform::wealthcharts) return ingestWealthCharts(wc, false);
    if (resolved_ == ChartPlatform::tradingview) return publishingTradingView(tv, tradingView_.ingest(tv), false);

    // Not settled yet: TradingView is asked first, and its confirmed transition settles on it.
    if (auto transition = tradingView_.ingest(tv)) {
        resolved_ = ChartPlatform::tradingview;
        // The WealthCharts half is cleared so nothing half-counted there survives the latch.
        wealthCharts_.reset();
        sides_.reset();
        return publishingTradingView(tv, std::move(transition), true);
    }
    // WealthCharts is stepped only when TradingView showed neither a label nor its line and a
    // WealthCharts reading exists.
    if (wealthChartsMayRun(tv) && wealthCharts) {
        WealthChartsStep step = stepWealthCharts(*wealthCharts);
        const bool latches = step.transition.has_value();
        if (latches) {
            resolved_ = ChartPlatform::wealthcharts;
            tradingView_.reset();
        }
        // WealthCharts ran but saw nothing and did not latch, so the TradingView reading is shown;
        // the WealthCharts debouncer has still counted this empty scan.
        if (!wealthCharts->detected && !latches) return publishingTradingView(tv, std::nullopt, false);
        // A detected WealthCharts reading is published even before it confirms anything.
        return {published(step.published, wealthCharts_, ChartPlatform::wealthcharts), std::move(step.transition),
                ChartPlatform::wealthcharts, step.sideBasis, latches};
    }
    // TradingView saw a label or its line (or WealthCharts did not run): WealthCharts saw nothing.
    wealthCharts_.ingest(placeholder(tv.observedAt));
    return publishingTradingView(tv, std::nullopt, false);
}

void ChartPlatformArbiter::reset() {
    tradingView_.reset();
    wealthCharts_.reset();
    sides_.reset();
    // Each debouncer's own reset keeps its confirmation counts; the setting decides again whether
    // a platform is fixed.
    resolved_ = fixedPlatform(setting_);
    lastPublisher_ = resolved_.value_or(ChartPlatform::tradingview);
}

}  // namespace halvex
