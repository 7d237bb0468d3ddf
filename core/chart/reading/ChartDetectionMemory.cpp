/*
 * Keeps one reader's last good reading and where its label and badge were. recordRead stores a
 * reading with a readable position, together with its time, pane and sighting, unless its badge
 * differs too much from the remembered one. recordSighting and recordCarry only move the sighting
 * and count carried scans. age, canCarryForward and carriedForwardObservation answer from the
 * stored reading. Refusals are counted and stop at maximumRejectedSightings, so the third unlike
 * offer in a row is accepted.
 */
#include "core/chart/reading/ChartDetectionMemory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {

bool hasReadablePosition(const ChartTradeObservation& observation) {
    // An absent, zero or non-finite (NaN, ±inf) position is unreadable; a non-zero sign is needed
    // later to tell long from short.
    return observation.position && std::isfinite(*observation.position) && *observation.position != 0;
}

bool badgesMatch(const ChartNormalizedRect& remembered, const ChartNormalizedRect& current) {
    // A non-positive or NaN extent on either badge makes them unlike, which also keeps the
    // divisions below away from zero.
    if (!(remembered.height > 0 && remembered.width > 0 && current.height > 0 && current.width > 0)) return false;
    const double heightRatio = current.height / remembered.height;
    const double widthRatio = current.width / remembered.width;
    // Width gets a wider band than height. For example, a remembered 0.02 × 0.04 badge against a
    // 0.04 × 0.024 one gives a width ratio of 2.0 and a height ratio of 0.6, which is still a
    // match.
    return heightRatio >= 0.55 && heightRatio <= 1.8 && widthRatio >= 0.45 && widthRatio <= 2.2;
}

std::string carriedForwardNote(double age) {
    // The age is printed with one decimal, so 2.94 s reads as 2.9s.
    return fmt::format("carried-forward: position-label-text-unreadable-this-scan; values read {:.1f}s ago", age);
}

}  // namespace

bool ChartDetectionMemory::recordRead(const ChartTradeObservation& observation,
                                      const std::optional<Sighting>& sighting) {
    // An unreadable offer returns before the refusal count is touched, so it neither extends nor
    // resets a run of refusals.
    if (!observation.detected || !hasReadablePosition(observation)) return false;
    // A refusal needs both a new and a remembered sighting; a reading without a sighting, or the
    // first sighting ever, is never refused.
    if (sighting && sighting_ && !badgesMatch(sighting_->badge, sighting->badge) &&
        rejectedSightings_ < maximumRejectedSightings) {
        rejectedSightings_ += 1;
        return false;
    }
    // A reading without a sighting leaves the remembered sighting as it was.
    if (sighting) sighting_ = sighting;
    rejectedSightings_ = 0;
    lastRead_ = observation;
    lastReadAt_ = observation.observedAt;
    positionPane_ = observation.pane;
    // A fresh reading ends any run of carried scans.
    carriedScans_ = 0;
    return true;
}

void ChartDetectionMemory::recordSighting(const Sighting& sighting) {
    // Only a change of side resets the count, so recordCarry right after a flip leaves it at 1.
    if (sighting_ && sighting_->side != sighting.side) carriedScans_ = 0;
    sighting_ = sighting;
}

void ChartDetectionMemory::recordCarry(const Sighting& sighting) {
    recordSighting(sighting);
    carriedScans_ += 1;
}

void ChartDetectionMemory::forget() {
    const std::optional<ChartPane> pane = positionPane_;
    *this = ChartDetectionMemory();
    positionPane_ = pane;
}

std::optional<double> ChartDetectionMemory::age(double at) const {
    if (!lastReadAt_) return std::nullopt;
    // The age is clamped at zero, so a frame stamped earlier than the reading has age 0.
    return std::max(0.0, at - *lastReadAt_);
}

bool ChartDetectionMemory::canCarryForward(double at, std::int64_t side, double maximumAge) const {
    if (!lastRead_ || !hasReadablePosition(*lastRead_) || !lastReadAt_) return false;
    // The side comes from the sign of the stored position: positive is +1 (long), negative is -1
    // (short).
    const std::int64_t readSide = *lastRead_->position > 0 ? 1 : -1;
    // The bound is inclusive and uses the same clamp as age(): with a reading at 100 and a limit
    // of 3, time 103.0 passes and 103.01 fails.
    return side == readSide && std::max(0.0, at - *lastReadAt_) <= maximumAge;
}

std::optional<ChartTradeObservation> ChartDetectionMemory::carriedForwardObservation(
    double at, const Sighting& sighting, std::int64_t recognizedTextCount, std::vector<ChartOCRCandidate> candidates,
    const std::vector<std::string>& extraEvidence) const {
    // Side, age and readability are not checked here; those checks belong to canCarryForward.
    if (!lastRead_ || !lastReadAt_) return std::nullopt;
    const auto& last = *lastRead_;
    const double valueAge = std::max(0.0, at - *lastReadAt_);
    const std::string note = carriedForwardNote(valueAge);

    ChartTradeObservation carried;
    carried.observedAt = at;
    carried.detected = true;
    carried.position = last.position;
    carried.pnl = last.pnl;
    carried.currency = last.currency;
    carried.textSnippets = last.textSnippets;
    carried.takeProfit = last.takeProfit;
    carried.stopLoss = last.stopLoss;
    carried.pane = last.pane;
    carried.symbol = last.symbol;
    // Carried values are capped at 0.6 confidence; a lower stored confidence is kept as it is.
    carried.confidence = std::min(last.confidence, 0.6);
    carried.evidence = {"filled-position-badge", "position-line", "values-carried-forward"};
    // The fixed tags come first, then the caller's extra evidence, then the age note last.
    carried.evidence.insert(carried.evidence.end(), extraEvidence.begin(), extraEvidence.end());
    carried.evidence.push_back(note);
    carried.recognizedTextCount = recognizedTextCount;
    carried.candidates = std::move(candidates);
    carried.selectionLog = {note};
    carried.valuesCarriedForward = true;
    carried.valueAgeSeconds = valueAge;
    // Label, badge and side come from the current sighting rather than the stored reading. Fields
    // not set here, such as entryPrice or platform, stay default-constructed.
    carried.labelRect = sighting.text;
    carried.badgeRect = sighting.badge;
    carried.badgeSide = sighting.side;
    carried.positionLinePresent = true;
    return carried;
}

}  // namespace halvex
