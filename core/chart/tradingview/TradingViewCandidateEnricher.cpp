#include "core/chart/tradingview/TradingViewCandidateEnricher.h"

#include <cmath>
#include <string>

#include "core/chart/tradingview/TextRow.h"
#include "core/chart/tradingview/TradingViewBadgeDigits.h"
#include "core/chart/tradingview/TradingViewBadgeTexts.h"

namespace halvex::TradingViewChartOCR {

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
        probe = {PixelFrame::BadgeProbe::ambiguousColoredLabel, 0, std::nullopt};
    }

    std::string role = probe.role;
    std::optional<int> side;
    bool unlined = false;
    if (role == PixelFrame::BadgeProbe::activeLong || role == PixelFrame::BadgeProbe::activeShort) {
        side = role == PixelFrame::BadgeProbe::activeLong ? 1 : -1;
        if (probe.lineCoverage < kLinedCoverage) {
            role += TradingViewVisualRole::unlinedSuffix;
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
    enriched.visualRole = std::move(role);
    enriched.quantityHint = hint;
    enriched.rejectionReason.reset();
    enriched.badgeRect = probe.bounds ? std::optional(frame.normalizedRect(*probe.bounds)) : std::nullopt;
    return enriched;
}

}  // namespace halvex::TradingViewChartOCR
