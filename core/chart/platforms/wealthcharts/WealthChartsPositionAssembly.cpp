/*
 * Assembles one trade observation from the rows read for a chart. finish takes the first position
 * row, keeps the boxed brackets within reach of its box that show no working-order price, and
 * derives the side from their verbs alone. Conflicting verbs, or a target or stop on the wrong
 * side of the entry, withhold the position, and the decisions say why. Otherwise the nearest
 * target and stop are reported, extra and mismatched brackets are logged, and evidence tags are
 * added. An axis column, when present, is fitted to a virtual axis that prices the levels and the
 * entry for the point-value inference.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsPositionAssembly.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/chart/platforms/wealthcharts/FuturesContracts.h"
#include "core/chart/platforms/wealthcharts/WealthChartsDecisions.h"
#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/TextCharacters.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex::wealthcharts {

namespace {

// A bracket's decision names its box by colour alone, whatever its line.
std::optional<ChartVisualRole> boxRole(const WealthChartsBracket& bracket) {
    if (!bracket.boxKind) return std::nullopt;
    return ChartVisualRole{*bracket.boxKind};
}

constexpr std::size_t levelTextLimit = 80;
constexpr PriceAxisMap::RowRange virtualBand{600, 9400};

// Normalized y grows upward, so y 1 maps to row 0 and y 0 to virtualAxisRows; axis labels and
// brackets go through the same map.
double virtualRow(double centerY) { return (1 - centerY) * virtualAxisRows; }

// A position that cannot be reported as read: the decisions say why.
ChartClassification withheld(std::vector<ChartCandidateDecision> decisions, const WealthChartsRows& rows,
                             double observedAt, const std::vector<ChartOCRCandidate>& candidates) {
    // The decisions are prioritised once, and that same list goes into notDetected and into the
    // returned pair.
    decisions = prioritised(std::move(decisions));
    return {notDetected(observedAt, candidates, rows.usable, decisions, true), decisions};
}

ChartProtectiveLevel levelOf(const WealthChartsBracket& bracket, const std::optional<PriceAxisMap>& map) {
    ChartProtectiveLevel level;
    // Dereferences pnl, so callers pass only brackets whose reading has one. A missing currency
    // counts as dollars, and the price stays empty without an axis.
    level.value = *bracket.reading.pnl;
    level.unit = bracket.reading.currency.value_or(ChartPnLUnit::usd);
    level.text = TextCharacters::prefix(bracket.text, levelTextLimit);
    if (map) level.price = map->price(virtualRow(bracket.centerY));
    return level;
}

}  // namespace

std::optional<PriceAxisMap> virtualAxis(const WealthChartsAxisColumn& axis) {
    std::vector<PriceAxisMap::Label> labels;
    for (const ChartOCRCandidate& label : axis.labels) {
        // Labels whose price does not read are skipped; each kept label sits at the virtual row of
        // its vertical centre.
        if (const auto price = labelPrice(label)) labels.push_back({*price, virtualRow(label.y + label.height / 2)});
    }
    return PriceAxisMap::fit(labels, virtualBand);
}

std::optional<double> entryTag(const WealthChartsAxisColumn& axis, const ChartNormalizedRect& box) {
    std::optional<double> tag;
    double nearest = 0;
    for (const ChartOCRCandidate& label : axis.labels) {
        // A label counts only if its centre lies within the larger of half the box's height and
        // 0.6 of its own height. A box of height 0.04 and a label of height 0.05 allow 0.03.
        const double distance = std::abs(label.y + label.height / 2 - box.centerY());
        if (distance > std::max(box.height / 2, 0.6 * label.height)) continue;
        // Only a strictly nearer label replaces the tag, so the earlier one wins a tie. Distance
        // is checked before the price, so a nearer unreadable label does not block a readable one.
        if (tag && distance >= nearest) continue;
        const std::optional<double> value = labelPrice(label);
        if (!value) continue;
        tag = value;
        nearest = distance;
    }
    return tag;
}

ChartClassification finish(const WealthChartsRows& rows, double observedAt,
                           const std::vector<ChartOCRCandidate>& candidates) {
    // front() needs at least one position row; only the first is assembled.
    const WealthChartsPositionCandidate& position = rows.positions.front();
    const ChartNormalizedRect& box = position.box;
    std::vector<ChartCandidateDecision> decisions = rows.decisions;

    std::vector<const WealthChartsBracket*> belonging;
    for (const WealthChartsBracket& bracket : rows.brackets) {
        // A working order (a price where a bracket shows its amount) is no bracket of the position:
        // its verb says nothing about the position's side.
        if (bracket.reading.orderPrice) continue;
        // Only boxed brackets count, and reach is measured between centres on each axis
        // separately.
        if (bracket.boxed && std::abs(bracket.centerX - box.centerX()) <= bracketReachX &&
            std::abs(bracket.centerY - box.centerY()) <= bracketReachY) {
            belonging.push_back(&bracket);
        }
    }

    // Side: only the bracket verbs tell it.
    std::optional<std::int64_t> side;
    for (const WealthChartsBracket* bracket : belonging) {
        // Any two belonging brackets with opposite protected sides withhold the position. With no
        // belonging bracket, side stays empty and no placement check runs.
        if (side && *side != bracket->reading.protectedSide) {
            decisions.push_back(rejectedRow(position.text, ChartRejectionRule::wcSideConflict,
                                          "Bracket rows carry both Buy and Sell verbs.", position.role));
            return withheld(std::move(decisions), rows, observedAt, candidates);
        }
        side = bracket->reading.protectedSide;
    }
    if (side) {
        for (const WealthChartsBracket* bracket : belonging) {
            const double offset = bracket->centerY - box.centerY();  // y grows upward
            if (std::abs(offset) < box.height / 2) continue;
            const bool above = offset > 0;
            const bool target = isTarget(bracket->reading.kind);
            // A SELL side (+1) needs its target above the entry and its stop below; BUY (−1) needs
            // the reverse. A limit below the box with SELL verbs gives target true, above false
            // and required −1, and the position is withheld.
            const std::int64_t required = target == above ? 1 : -1;
            if (*side == required) continue;
            decisions.push_back(rejectedRow(position.text, ChartRejectionRule::wcSideConflict,
                                          describe(bracket->reading) + " sits " + (above ? "above" : "below") +
                                              " the entry, which contradicts its " +
                                              capitalised(bracket->reading.verb) + " side.",
                                          position.role));
            return withheld(std::move(decisions), rows, observedAt, candidates);
        }
    }

    // The target and the stop nearest the entry are reported; the others are logged.
    std::vector<const WealthChartsBracket*> targets;
    std::vector<const WealthChartsBracket*> stops;
    for (const WealthChartsBracket* bracket : belonging) {
        (isTarget(bracket->reading.kind) ? targets : stops).push_back(bracket);
    }
    const auto byDistance = [&](const WealthChartsBracket* a, const WealthChartsBracket* b) {
        return std::abs(a->centerY - box.centerY()) < std::abs(b->centerY - box.centerY());
    };
    // Stable sorts keep row order between brackets at equal distance, so the first one read wins a
    // tie; every later one is logged as extra.
    std::stable_sort(targets.begin(), targets.end(), byDistance);
    std::stable_sort(stops.begin(), stops.end(), byDistance);
    for (const auto* list : {&targets, &stops}) {
        for (std::size_t i = 1; i < list->size(); ++i) {
            const WealthChartsBracket& extra = *(*list)[i];
            decisions.push_back(rejectedRow(extra.text, ChartRejectionRule::wcExtraBracket,
                                          describe(extra.reading) + " is further from the entry than the reported one.",
                                          boxRole(extra)));
        }
    }
    for (const WealthChartsBracket* bracket : belonging) {
        // Quantities are compared exactly; a mismatch is logged but does not withhold the
        // position.
        if (bracket->reading.quantity == position.reading.quantity) continue;
        decisions.push_back(rejectedRow(bracket->text, ChartRejectionRule::wcBracketQuantityMismatch,
                                      fmt::format("bracket quantity {:g}, position quantity {:g}",
                                                  bracket->reading.quantity, position.reading.quantity),
                                      boxRole(*bracket)));
    }
    const WealthChartsBracket* target = targets.empty() ? nullptr : targets.front();
    const WealthChartsBracket* stop = stops.empty() ? nullptr : stops.front();

    std::vector<std::string> tags{"wc-outlined-box", "wc-dashed-line", "position-quantity",
                                  position.reading.isSigned ? "signed-pnl" : "zero-pnl",
                                  position.reading.currency == ChartPnLUnit::usd ? "money-pnl" : "price-unit-pnl",
                                  side ? "side-bracket-verb" : "side-unknown"};
    // Marks a reported target drawn in stop colour, or a reported stop in limit colour; the role
    // comes from the bracket's order type.
    if ((target && target->boxKind == ChartVisualKind::boxStop) || (stop && stop->boxKind == ChartVisualKind::boxLimit)) {
        tags.emplace_back("wc-bracket-colour-disagrees");
    }

    const std::optional<PriceAxisMap> map = rows.axis ? virtualAxis(*rows.axis) : std::nullopt;
    // The entry price the virtual axis gives for the box; only for the tag test and the point value.
    const double entryPrice = map ? map->price(virtualRow(box.centerY())) : 0.0;
    if (map) {
        if (const std::optional<double> tag = entryTag(*rows.axis, box)) {
            // The tolerance is 1.5 box heights of price: with pricePerRow 0.25 and a box 40 rows
            // tall, a tag up to 15 from the entry price agrees.
            const double allowed = std::abs(map->pricePerRow) * box.height * virtualAxisRows * 1.5;
            tags.emplace_back(std::abs(*tag - entryPrice) <= allowed ? "wc-entry-tag-agrees" : "wc-entry-tag-disagrees");
        }
    }

    ChartTradeObservation observation;
    observation.observedAt = observedAt;
    observation.detected = true;
    // Without a side the quantity is reported unsigned; with BUY brackets (−1), a quantity of 2
    // becomes −2.
    observation.position = side ? static_cast<double>(*side) * position.reading.quantity : position.reading.quantity;
    observation.pnl = position.reading.pnl;
    observation.currency = position.reading.currency;
    observation.confidence = position.confidence;
    observation.sideBasis = side ? ChartSideBasis::bracketVerb : ChartSideBasis::unknown;
    observation.badgeSide = side;
    // A nearest target or stop without an amount, such as a row with nothing after its type, is
    // not reported as a level.
    if (target && target->reading.pnl) observation.takeProfit = levelOf(*target, map);
    if (stop && stop->reading.pnl) observation.stopLoss = levelOf(*stop, map);

    std::vector<BracketLevel> levels;
    for (const auto& level : {observation.takeProfit, observation.stopLoss}) {
        // Only levels that the axis priced feed the point-value inference, so the inference runs
        // only when there is a map.
        if (level && level->price) levels.push_back({level->value, level->unit, *level->price});
    }
    if (map) {
        if (const std::optional<double> value = pointValueFromBrackets(entryPrice, position.reading.quantity, levels)) {
            observation.pointValue = value;
            observation.pointValueBasis = ChartPointValueBasis::brackets;
            observation.inferredInstrumentRoot = uniqueRoot(*value);
        }
    }

    // The selected decision is added last and the list is prioritised again, so its place comes
    // from prioritised, not from the order of insertion.
    decisions.push_back(ChartCandidateDecision::selected(position.text, position.role, std::nullopt));
    decisions = prioritised(std::move(decisions));
    observation.evidence = tags;
    recordDecisions(observation, decisions);
    observation.textSnippets = {TextCharacters::prefix(position.text, snippetLimit)};
    observation.recognizedTextCount = static_cast<std::int64_t>(candidates.size());
    observation.candidates = annotate(candidates, decisions);
    observation.labelRect = position.labelRect;
    observation.badgeRect = box;
    observation.positionLinePresent = true;
    return {std::move(observation), std::move(decisions)};
}

}  // namespace halvex::wealthcharts
