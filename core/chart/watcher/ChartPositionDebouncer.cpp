/*
 * Turns a stream of per-scan position readings into confirmed open, change and close transitions.
 * A readable reading either matches the held position, or starts or extends a candidate that
 * becomes a transition after the open or change count of agreeing scans. A change away from a held
 * position must first pass `changeCorroborated`. Unreadable readings count toward a close only
 * while neither the position line is present nor the known entry price lies outside the visible
 * price range; those two cases hold the position instead and are exposed through
 * `positionLineHeld_` and `positionOffScreen_`.
 */
#include "core/chart/watcher/ChartPositionDebouncer.h"

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {

// Positions within `positionTolerance` of each other count as one position for matching,
// candidates and holding.
bool samePosition(double a, double b) { return std::abs(a - b) <= ChartPositionDebouncer::positionTolerance; }

std::optional<double> readablePosition(const ChartTradeObservation& observation) {
    if (!observation.detected || !observation.position) return std::nullopt;
    const double position = *observation.position;
    // A zero, infinite or NaN position reads as nothing held, so it takes the unreadable path.
    if (!std::isfinite(position) || position == 0) return std::nullopt;
    return position;
}

// The same quantity badge seen again: both rectangles real and of a comparable size.
bool badgesComparable(const ChartNormalizedRect& previous, const ChartNormalizedRect& current) {
    if (!(previous.height > 0 && previous.width > 0 && current.height > 0 && current.width > 0)) return false;
    const double heightRatio = current.height / previous.height;
    const double widthRatio = current.width / previous.width;
    // The ratios are current over previous: a badge going from 10 to 17 high (1.7) is comparable,
    // but from 10 to 19 (1.9) is not.
    return heightRatio >= 0.55 && heightRatio <= 1.8 && widthRatio >= 0.45 && widthRatio <= 2.2;
}

}  // namespace

ChartPositionDebouncer::ChartPositionDebouncer(std::int64_t openConfirmations, std::int64_t changeConfirmations,
                                               std::int64_t closeConfirmations)
    : openConfirmations_(std::max<std::int64_t>(openConfirmations, 1)),
      changeConfirmations_(std::max<std::int64_t>(changeConfirmations, 1)),
      closeConfirmations_(std::max<std::int64_t>(closeConfirmations, 1)) {}

void ChartPositionDebouncer::reset() {
    *this = ChartPositionDebouncer(openConfirmations_, changeConfirmations_, closeConfirmations_);
}

void ChartPositionDebouncer::clearCandidate() {
    candidatePosition_.reset();
    candidateConfirmations_ = 0;
}

std::optional<ChartPositionTransition> ChartPositionDebouncer::ingest(const ChartTradeObservation& observation) {
    if (const auto position = readablePosition(observation)) return ingestReadable(observation, *position);
    return ingestUnreadable(observation);
}

std::optional<ChartPositionTransition> ChartPositionDebouncer::ingestReadable(const ChartTradeObservation& observation,
                                                                              double position) {
    consecutivePresent_ += 1;
    consecutiveAbsent_ = 0;
    heldAbsentScans_ = 0;
    positionLineHeld_ = false;
    positionOffScreen_ = false;

    // Only readable readings are stored here, so `previous` is the last readable one, kept even
    // across unreadable scans until a close clears it.
    std::optional<ChartTradeObservation> previous = std::move(lastMatchedObservation_);
    lastMatchedObservation_ = observation;

    // A reading without a finite entry price keeps the entry price already known.
    if (observation.entryPrice && std::isfinite(*observation.entryPrice)) {
        knownEntryPrice_ = observation.entryPrice;
        knownEntryPriceTolerance_ = observation.entryPriceTolerance;
    }

    if (activePosition_) {
        if (samePosition(*activePosition_, position)) {
            // A matching reading discards any pending candidate, so a flicker to another value
            // must start counting again from 1.
            clearCandidate();
            return std::nullopt;
        }
        if (!changeCorroborated(observation, previous, *activePosition_, position)) {
            uncorroboratedChangeScans_ += 1;
            // An uncorroborated change also drops the candidate, so it cannot complete on the next
            // scan.
            clearCandidate();
            return std::nullopt;
        }
    }

    // With a change count of 2 while holding 1, readings 3 then 3 confirm 1→3 on the second;
    // readings 3, 4, 3 restart the candidate each time and confirm nothing.
    if (candidatePosition_ && samePosition(*candidatePosition_, position)) {
        candidateConfirmations_ += 1;
    } else {
        candidatePosition_ = position;
        candidateConfirmations_ = 1;
    }
    const std::int64_t required = activePosition_ ? changeConfirmations_ : openConfirmations_;
    if (candidateConfirmations_ < required) return std::nullopt;

    // An open is reported as a move from 0.
    const double previousPosition = activePosition_.value_or(0);
    activePosition_ = position;
    clearCandidate();

    return ChartPositionTransition{previousPosition, position, transitionKind(previousPosition, position), observation};
}

bool ChartPositionDebouncer::changeCorroborated(const ChartTradeObservation& observation,
                                                const std::optional<ChartTradeObservation>& previous, double active,
                                                double position) const {
    // The badge-size check is skipped when either scan has no badge rectangle.
    if (observation.valuesCarriedForward) return false;
    if (previous && previous->badgeRect && observation.badgeRect &&
        !badgesComparable(*previous->badgeRect, *observation.badgeRect)) {
        return false;
    }
    if (observation.viewportMoving()) return false;
    const bool sameSign = (active > 0) == (position > 0);
    // The badge side is checked only on a sign flip, and only when the reading has one: a flip to
    // -2 with badge side +1 is rejected.
    if (!sameSign && observation.badgeSide && *observation.badgeSide != (position > 0 ? 1 : -1)) return false;
    return true;
}

bool ChartPositionDebouncer::entryCouldBeSeen(const ChartTradeObservation& observation) const {
    // With no entry price known the entry always counts as visible, so absent scans count toward a
    // close.
    if (!knownEntryPrice_) return true;
    if (!observation.priceAxisReadable || !observation.visiblePriceLow || !observation.visiblePriceHigh) return false;
    if (observation.viewportMoving()) return false;
    // A tolerance that is not a usable number counts as none; a NaN would otherwise put the entry
    // out of every range and hold the position open for ever.
    const double tolerance =
        knownEntryPriceTolerance_ && std::isfinite(*knownEntryPriceTolerance_) && *knownEntryPriceTolerance_ >= 0
            ? *knownEntryPriceTolerance_
            : 0.0;
    // Entry 106 with a visible range of 95 to 105 is off screen at tolerance 0.5, but is seen at
    // tolerance 1.5, since 106 ≤ 106.5.
    return *knownEntryPrice_ >= *observation.visiblePriceLow - tolerance &&
           *knownEntryPrice_ <= *observation.visiblePriceHigh + tolerance;
}

std::optional<ChartPositionTransition> ChartPositionDebouncer::ingestUnreadable(
    const ChartTradeObservation& observation) {
    consecutivePresent_ = 0;
    clearCandidate();

    // With nothing held there is nothing to close, and all absence state goes back to zero.
    if (!activePosition_) {
        consecutiveAbsent_ = 0;
        heldAbsentScans_ = 0;
        positionLineHeld_ = false;
        positionOffScreen_ = false;
        return std::nullopt;
    }
    if (observation.positionLinePresent) {
        positionLineHeld_ = true;
        positionOffScreen_ = false;
        // A present line resets the absent count, so a close needs that many consecutive scans
        // without the line.
        consecutiveAbsent_ = 0;
        heldAbsentScans_ += 1;
        return std::nullopt;
    }
    positionLineHeld_ = false;
    if (!entryCouldBeSeen(observation)) {
        // An off-screen entry likewise restarts the close count, for as long as it stays out of
        // view.
        consecutiveAbsent_ = 0;
        heldAbsentScans_ += 1;
        positionOffScreen_ = true;
        return std::nullopt;
    }
    heldAbsentScans_ = 0;
    positionOffScreen_ = false;
    consecutiveAbsent_ += 1;
    if (consecutiveAbsent_ < closeConfirmations_) return std::nullopt;

    const double previousPosition = *activePosition_;
    // The close observation is built before the stored reading and the entry price are cleared,
    // since it copies from both.
    ChartTradeObservation close = closeObservation(observation);
    activePosition_.reset();
    lastMatchedObservation_.reset();
    knownEntryPrice_.reset();
    knownEntryPriceTolerance_.reset();
    consecutiveAbsent_ = 0;
    return ChartPositionTransition{previousPosition, 0, ChartPositionTransitionKind::close, std::move(close)};
}

ChartTradeObservation ChartPositionDebouncer::closeObservation(const ChartTradeObservation& observation) const {
    ChartTradeObservation close;
    close.observedAt = observation.observedAt;
    close.recognizedTextCount = observation.recognizedTextCount;
    close.detected = false;
    close.position = 0.0;
    // After a close `lastMatchedObservation_` is cleared, so only the time, text count, evidence
    // tag and entry price are then filled.
    if (lastMatchedObservation_) {
        const auto& last = *lastMatchedObservation_;
        close.pnl = last.pnl;
        close.currency = last.currency;
        close.confidence = last.confidence;
        close.textSnippets = last.textSnippets;
        close.pane = last.pane;
        close.symbol = last.symbol;
        close.evidence = last.evidence;
    }
    // The close tag is appended after the last reading's evidence, so it is the final entry.
    close.evidence.push_back(closeEvidenceTag);
    close.entryPrice = knownEntryPrice_;
    close.entryPriceTolerance = knownEntryPriceTolerance_;
    return close;
}

}  // namespace halvex
