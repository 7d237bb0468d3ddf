#include "core/chart/platforms/tradingview/TradingViewCandidateEnricher.h"

#include <cmath>
#include <string>

#include "core/chart/platforms/tradingview/TradingViewBadgeDigits.h"
#include "core/chart/platforms/tradingview/TradingViewBadgeTexts.h"
#include "core/chart/reading/TextRow.h"

namespace halvex::tradingview {

namespace {

// Below this share of the stretch left of the badge the position line is taken as missing: the
// badge may belong to a label that is not the open position's.
constexpr double kLinedCoverage = 0.2;

// A quantity badge is about as wide as tall: even a fractional "0.25" or a three-digit size stays
// under twice its own height. A filled box wider than this many of its heights spans the price
// axis column (the position's price tag) or a button, and a text beside it is not a label.
constexpr double kWidestBadgeInHeights = 2.5;

bool isQuantityBadgeShaped(const PixelRect& bounds) {
    return bounds.height() > 0 &&
           static_cast<double>(bounds.width()) <= kWidestBadgeInHeights * static_cast<double>(bounds.height());
}

}  // namespace

ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame, const ChartRecognitionTools& tools) {
    return enrich(candidate, frame, tools, recognizeBadgeQuantity);
}

ChartOCRCandidate enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame, const ChartRecognitionTools& tools,
                         const BadgeQuantityReader& readBadgeQuantity) {
    if (!worthProbingForBadge(candidate.text)) return candidate;
    const bool quantityInText = containsQuantity(candidate.text);
    PixelFrame::BadgeProbe probe = frame.probeBadge(candidate.rect(), quantityInText);
    if (!probe.bounds && !quantityInText && looksLikePnL(candidate.text)) {
        // The recogniser often reads the take-profit and stop-loss buttons left of the badge into
        // the label's line, and a separator between quantity and amount hides the quantity, so the
        // badge stands inside the box: look there as for a box that holds the badge's digits.
        PixelFrame::BadgeProbe inside = frame.probeBadge(candidate.rect(), true);
        if (inside.bounds) probe = inside;
    }
    if (probe.bounds && !isQuantityBadgeShaped(*probe.bounds)) {
        probe = {ChartVisualKind::ambiguousColoredLabel, 0, std::nullopt};
    }

    ChartVisualRole role{probe.role};
    std::optional<int> side;
    bool unlined = false;
    if (role.isActiveBadge()) {
        side = static_cast<int>(*role.badgeSide());
        if (probe.lineCoverage < kLinedCoverage) {
            role = role.unlined();
            unlined = true;
        }
    }

    std::optional<double> hint;
    if (!quantityInText && side && !unlined && probe.bounds) {
        const std::optional<double> quantity =
            readBadgeQuantity(frame, *probe.bounds, frame.pixelBounds(candidate.rect()), tools);
        if (quantity && *quantity != 0) hint = *side * std::abs(*quantity);
    }

    ChartOCRCandidate enriched = candidate;
    enriched.visualRole = role;
    enriched.quantityHint = hint;
    enriched.rejectionReason.reset();
    enriched.badgeRect = probe.bounds ? std::optional(frame.normalizedRect(*probe.bounds)) : std::nullopt;
    return enriched;
}

}  // namespace halvex::tradingview
