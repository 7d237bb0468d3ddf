/*
 * Rereads a chart's position labels from the full-resolution source frame when the scan of the
 * analysis frame read them poorly. readLabelsAtFullResolution collects active, lined badges,
 * classifies the original candidates as a baseline, and returns them unchanged when that reading
 * is already confident and has a protective level. Otherwise it hands up to two labels, rescaled
 * to whole-frame coordinates, to rereadLabel. That function relocates the badge, reads a grey
 * column strip and, only when the baseline found no position, magnified crops. Each token set goes
 * through mergeReread and counts only if classification reads a position on the label's side. The
 * first accepted reread replaces the candidates and records its evidence tag.
 */
#include "core/chart/platforms/tradingview/TradingViewLabelRereads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "core/chart/platforms/tradingview/TradingViewBadgeDigits.h"
#include "core/chart/platforms/tradingview/TradingViewBadgeTexts.h"
#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"
#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"
#include "core/chart/reading/ChartCropRecognizer.h"
#include "core/chart/reading/ChartPositionLine.h"
#include "core/chart/reading/TextRow.h"

namespace halvex::tradingview {

namespace {

// Tags appended to the caller's evidence to name which kind of reread was accepted.
constexpr const char* columnEvidence = "full-resolution-label-column";
constexpr const char* targetedEvidence = "targeted-label-reread";

// Labels reread per pane: a chart rarely shows more than one position, and each reread costs a
// recogniser run.
constexpr std::size_t rereadLabelLimit = 2;
// The grey strip and the minimum text height of the column reread.
constexpr std::int64_t stripMinimumSize = 8;
// Both the width and the height of the column strip must lie within
// stripMinimumSize…stripMaximumSize pixels.
constexpr std::int64_t stripMaximumSize = 6000;
constexpr float targetedMinimumTextHeight = 0.02f;
// A pass reading at least this confident (row confidence, 0…1), with a protective level read beside
// it, gains nothing from reading the label's column again: the reread would cost a recogniser run
// over the column for the same texts.
constexpr double settledReadingConfidence = 0.8;

bool overlapsVertically(const ChartNormalizedRect& a, const ChartNormalizedRect& b) {
    // The test is strict, so rows that only touch do not overlap: y 0…0.1 and y 0.1…0.2 give min
    // 0.1 > max 0.1, which is false.
    return std::min(a.maxY(), b.maxY()) > std::max(a.y, b.y);
}

// A token sits at the badge if it intersects it, or if its left edge lies within three badge
// widths of the badge's left edge on a shared row. For a badge at x 0.50 that is 0.01 wide, that
// means x 0.50…0.53. A degenerate badge only matches by intersection.
bool sitsAtBadge(const ChartNormalizedRect& token, const ChartNormalizedRect& badge) {
    if (token.intersects(badge)) return true;
    if (!(badge.width > 0 && badge.height > 0)) return false;
    return token.x >= badge.x && token.x <= badge.x + 3 * badge.width && overlapsVertically(token, badge);
}

void record(std::vector<std::string>& evidence, const std::string& tag) {
    // Keeps the first-seen order and drops repeated tags.
    if (std::find(evidence.begin(), evidence.end(), tag) == evidence.end()) evidence.push_back(tag);
}

// A reread is believed only when it reads a position on the label's own side.
std::optional<ChartClassification> readingOfSide(const std::vector<ChartOCRCandidate>& merged, double observedAt,
                                                 std::int64_t side) {
    ChartClassification result = tradingview::classifyDetailed(merged, observedAt, true);
    const ChartTradeObservation& observation = result.observation;
    if (!observation.detected || !observation.position) return std::nullopt;
    // A position above zero is long (+1); any other position is taken as −1 and must equal the
    // label's side.
    const std::int64_t sign = *observation.position > 0 ? 1 : -1;
    if (sign != side) return std::nullopt;
    return result;
}

}  // namespace

std::vector<LocatedLabel> locatedLabels(const std::vector<ChartOCRCandidate>& candidates) {
    std::vector<LocatedLabel> labels;
    for (const ChartOCRCandidate& candidate : candidates) {
        // A candidate needs both a visual role and a badge rectangle to count as a label.
        if (!candidate.visualRole || !candidate.badgeRect) continue;
        const ChartVisualRole& role = *candidate.visualRole;
        // An unlined badge has no position line to confirm it; it is not worth a full-resolution pass.
        if (!role.isActiveBadge() || !role.lined) continue;
        const std::int64_t side = *role.badgeSide();
        const ChartNormalizedRect& badge = *candidate.badgeRect;
        // The negated test also rejects NaN sizes, which compare false.
        if (!(badge.width > 0 && badge.height > 0)) continue;
        // The label is the candidate's own rectangle, still in pane coordinates; the caller
        // rescales it.
        labels.push_back({badge, candidate.rect(), role, side});
    }
    return labels;
}

std::vector<ChartOCRCandidate> readLabelsAtFullResolution(const std::vector<ChartOCRCandidate>& candidates,
                                                          const PixelFrame& sourceFrame,
                                                          const std::optional<ChartPane>& pane, double observedAt,
                                                          std::vector<std::string>& evidence,
                                                          const ChartRecognitionTools& tools) {
    const std::vector<LocatedLabel> labels = locatedLabels(candidates);
    // With no labels, the baseline classification is never run.
    if (labels.empty()) return candidates;
    const ChartTradeObservation baseline =
        tradingview::classifyDetailed(candidates, observedAt, true).observation;
    const bool baselineFoundPosition = baseline.detected;
    if (baselineFoundPosition && baseline.confidence >= settledReadingConfidence &&
        (baseline.takeProfit || baseline.stopLoss)) {
        return candidates;
    }

    // At most rereadLabelLimit labels are tried, in candidate order.
    const std::size_t count = std::min(labels.size(), rereadLabelLimit);
    for (std::size_t index = 0; index < count; ++index) {
        const LocatedLabel& located = labels[index];
        // rereadLabel works in whole-frame coordinates, so the badge and label are rescaled out of
        // the pane; without a pane, the single whole-frame pane is used.
        const LocatedLabel inFrame{rescaled(located.badge, pane.value_or(ChartPane::single())),
                                   rescaled(located.label, pane.value_or(ChartPane::single())),
                                   located.role, located.side};
        // The magnified crops cost three recogniser runs; they are only worth it when the scan has
        // nothing at all.
        if (auto reread = rereadLabel(inFrame, candidates, sourceFrame, pane, observedAt, !baselineFoundPosition, tools)) {
            // The first accepted label ends the loop; later labels are not reread.
            record(evidence, reread->evidence);
            return std::move(reread->candidates);
        }
    }
    return candidates;
}

std::optional<AcceptedLabelReread> rereadLabel(const LocatedLabel& label,
                                               const std::vector<ChartOCRCandidate>& candidates,
                                               const PixelFrame& sourceFrame, const std::optional<ChartPane>& pane,
                                               double observedAt, bool magnifiedCrops,
                                               const ChartRecognitionTools& tools) {
    // The analysis frame's badge is a scaled guess; the source frame shows where it really is.
    ChartNormalizedRect badgeRect = label.badge;
    PixelRect badgeBounds = sourceFrame.pixelBounds(badgeRect);
    // The relocated badge replaces the guess only when acceptedProbe accepts it for the label's
    // side.
    if (const auto refined = acceptedProbe(
            sourceFrame.relocateBadge(badgeRect, static_cast<int>(label.side), 3.0, 2.5), label.side)) {
        badgeBounds = refined->bounds;
        badgeRect = sourceFrame.normalizedRect(badgeBounds);
    }
    // A badge of one pixel or less in either direction cannot be cropped or read.
    if (badgeBounds.width() <= 1 || badgeBounds.height() <= 1) return std::nullopt;
    const PixelRect labelBounds = sourceFrame.pixelBounds(label.label);

    // mergeReread compares in pane coordinates, so the badge is converted once here.
    const ChartNormalizedRect badgeInPane = relative(badgeRect, pane);
    // The nested optional separates "not read yet" from "read, but no digits". Either way the
    // badge recogniser runs at most once across the column attempt and every crop attempt.
    std::optional<std::optional<double>> badgeQuantity;
    const std::function<std::optional<double>()> quantity = [&]() -> std::optional<double> {
        if (!badgeQuantity) badgeQuantity = recognizeBadgeQuantity(sourceFrame, badgeBounds, labelBounds, tools);
        return *badgeQuantity;
    };
    const auto accepted = [&](std::vector<ChartOCRCandidate> tokens, const ChartNormalizedRect& replaced,
                              const char* tag) -> std::optional<AcceptedLabelReread> {
        // Both the tokens and the replaced area are converted into the pane before they meet the
        // pane-relative candidates.
        auto merged = mergeReread(relative(tokens, pane), candidates, relative(replaced, pane), badgeInPane,
                                  label.role, quantity);
        auto classification = readingOfSide(merged, observedAt, label.side);
        if (!classification) return std::nullopt;
        return AcceptedLabelReread{std::move(*classification), std::move(merged), tag};
    };

    if (auto column = labelColumnTokens(sourceFrame, badgeBounds, labelBounds, tools)) {
        // The replaced area also covers every column token, so older candidates under the column
        // are dropped rather than kept twice.
        const ChartNormalizedRect replaced = label.label.unionWith(badgeRect).unionWith(column->region);
        if (auto reread = accepted(std::move(column->tokens), replaced, columnEvidence)) return reread;
    }
    if (!magnifiedCrops) return std::nullopt;
    // Crops are tried at 64, 96 and then 40 pixels; a crop that cannot be made, or that reads no
    // tokens, moves on to the next height.
    for (const double targetHeight : labelRereadPlan) {
        const auto crop = sourceFrame.labelCrop(badgeBounds, labelBounds, targetHeight, tools.scaler);
        if (!crop) continue;
        auto tokens =
            recognizeCrop(*crop, sourceFrame.width, sourceFrame.height, targetedMinimumTextHeight, tools.recognizer);
        if (tokens.empty()) continue;
        // Only the label and the badge are replaced here, because a crop reads no neighbouring
        // rows.
        if (auto reread = accepted(std::move(tokens), label.label.unionWith(badgeRect), targetedEvidence)) return reread;
    }
    return std::nullopt;
}

std::optional<LabelColumnReading> labelColumnTokens(const PixelFrame& sourceFrame, const PixelRect& badge,
                                                    const PixelRect& label, const ChartRecognitionTools& tools) {
    // The row height is the taller of the badge and the label, and at least 4: a 12-pixel badge
    // beside a 14-pixel label gives 14.
    const std::int64_t rowHeight = std::max<std::int64_t>({badge.height(), label.height(), 4});
    const std::int64_t frameWidth = sourceFrame.width;
    const std::int64_t frameHeight = sourceFrame.height;
    // The strip runs through the chart's height so the recogniser sees the label among its
    // neighbours at the size it was drawn, without the axis and the toolbars.
    const PixelRect strip{
        std::max<std::int64_t>(0, badge.minX - rowHeight / 2),
        std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(static_cast<double>(frameHeight) * 0.06))),
        std::min(frameWidth, std::max(badge.maxX, label.maxX) + rowHeight + rowHeight / 2),
        std::min(frameHeight, static_cast<std::int64_t>(std::floor(static_cast<double>(frameHeight) * 0.94))),
    };
    // The strip starts half a row left of the badge and ends one and a half rows past the
    // rightmost of badge and label, each clamped to the frame. Vertically it covers 6…94 % of the
    // frame: 60…940 on a frame 1000 pixels high.
    const auto withinBounds = [](std::int64_t size) { return size >= stripMinimumSize && size <= stripMaximumSize; };
    if (!withinBounds(strip.width()) || !withinBounds(strip.height())) return std::nullopt;

    GreyImage grey = sourceFrame.greyCrop(strip);

    const float minimumTextHeight = legibleTextHeight(strip.height());
    const PixelFrame::LabelCrop crop{std::move(grey), strip, 1.0, 1.0};
    // recognizeCrop receives the frame size to place tokens in whole-frame coordinates, and
    // keepReadable drops everything but amounts and the numbers on their rows.
    auto tokens = keepReadable(recognizeCrop(crop, frameWidth, frameHeight, minimumTextHeight, tools.recognizer));
    if (tokens.empty()) return std::nullopt;
    // The region is the union of all kept token rectangles, seeded with the first one.
    ChartNormalizedRect region = tokens.front().rect();
    for (const ChartOCRCandidate& token : tokens) region = region.unionWith(token.rect());
    return LabelColumnReading{std::move(tokens), region};
}

std::vector<ChartOCRCandidate> keepReadable(const std::vector<ChartOCRCandidate>& tokens) {
    // The first pass keeps, in order, the tokens that readPnL accepts as amounts, and marks them
    // so the second pass skips them.
    std::vector<bool> isAmount(tokens.size(), false);
    std::vector<ChartOCRCandidate> kept;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const std::string text = normalizedText(tokens[index].text);
        if (!tradingview::readPnL(text)) continue;
        isAmount[index] = true;
        kept.push_back(tokens[index]);
    }
    if (kept.empty()) return {};
    const std::size_t amountCount = kept.size();
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        if (isAmount[index]) continue;
        const ChartOCRCandidate& token = tokens[index];
        if (!isBareNumber(normalizedText(token.text))) continue;
        // Only the first amountCount entries, the amounts, act as anchors, so a bare number
        // appended earlier never pulls in another one. For "3", "+125.50 USD" and a "4500.25" on a
        // different row, the result is "+125.50 USD" followed by "3".
        const bool besideAmount = std::any_of(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(amountCount),
                                              [&](const ChartOCRCandidate& amount) {
                                                  return overlapsVertically(token.rect(), amount.rect());
                                              });
        if (besideAmount) kept.push_back(token);
    }
    return kept;
}

std::vector<ChartOCRCandidate> mergeReread(const std::vector<ChartOCRCandidate>& tokens,
                                           const std::vector<ChartOCRCandidate>& candidates,
                                           const ChartNormalizedRect& replacing, const ChartNormalizedRect& badgeRect,
                                           const ChartVisualRole& role,
                                           const std::function<std::optional<double>()>& quantity) {
    std::vector<ChartOCRCandidate> merged;
    for (const ChartOCRCandidate& candidate : candidates) {
        // Any candidate touching the replaced area is dropped; all others keep their order.
        if (!candidate.rect().intersects(replacing)) merged.push_back(candidate);
    }

    std::vector<ChartOCRCandidate> sorted = tokens;
    // A stable sort keeps the recogniser's order for tokens sharing an x.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChartOCRCandidate& a, const ChartOCRCandidate& b) { return a.x < b.x; });

    bool tagged = false;
    for (ChartOCRCandidate& token : sorted) {
        if (tagged || !sitsAtBadge(token.rect(), badgeRect)) continue;
        tagged = true;
        // Only the leftmost token at the badge is widened to start at the badge while keeping its
        // right edge. A token at x 0.52, 0.05 wide, beside a badge at x 0.50 becomes x 0.50, 0.07
        // wide.
        const double right = token.x + token.width;
        token.x = std::min(badgeRect.x, token.x);
        token.width = right - token.x;
        token.visualRole = role;
        token.badgeRect = badgeRect;
        // The rejection reason and any earlier hint are cleared so that the classifier judges the
        // tagged token afresh.
        token.rejectionReason = std::nullopt;
        token.quantityHint = std::nullopt;
        // When the text holds the quantity the classifier reads it there; the badge digits are only
        // read for an amount standing alone.
        if (containsQuantity(token.text)) continue;
        const auto side = badgeSide(role);
        // An empty quantity function or a role without a side leaves the token without a hint.
        if (!side || !quantity) continue;
        const std::optional<double> value = quantity();
        if (!value || *value == 0) continue;
        // The hint takes its sign from the side and its size from the badge digits: side −1 and
        // digits 2 give −2.
        token.quantityHint = static_cast<double>(*side) * std::fabs(*value);
    }
    // The reread tokens follow all the kept candidates.
    merged.insert(merged.end(), std::make_move_iterator(sorted.begin()), std::make_move_iterator(sorted.end()));
    return merged;
}

}  // namespace halvex::tradingview
