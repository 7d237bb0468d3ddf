/*
 * Classifies one analysis frame for a TradingView position and keeps ChartDetectionMemory in step.
 * A detected position gets its price axis and viewport shift and is recorded. Otherwise, when
 * there is a remembered sighting and a last read, the pass looks for the remembered position line;
 * if the line is gone, the memory is forgotten. If it is found, `describe` gathers the badge,
 * moved label, pane and axis map, and LabelReread rereads the label on the full-resolution frame
 * unless a located label already covers the badge. Failing a reread, the memory carries the last
 * reading forward, or records a presence-only sighting.
 */
#include "core/chart/tradingview/TradingViewScanPass.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chart/tradingview/ChartCropRecognizer.h"
#include "core/chart/tradingview/ChartPaneRecognition.h"
#include "core/chart/tradingview/TradingViewBadgeDigits.h"
#include "core/chart/tradingview/TradingViewChartDetector.h"
#include "core/chart/tradingview/TradingViewLabelRereads.h"
#include "core/chart/tradingview/TradingViewPositionLine.h"
#include "core/chart/tradingview/TradingViewPriceAxis.h"
#include "core/chart/tradingview/TradingViewProfile.h"

namespace halvex::TradingViewChartOCR {

namespace {

// These are evidence tags attached to readings so they show which route produced them.
constexpr const char* relocatedAfterViewportMoved = "position-line-relocated-after-viewport-moved";
constexpr const char* labelColumnReread = "full-resolution-label-column";
constexpr const char* targetedLabelReread = "targeted-label-reread";
// Search radii passed to relocateBadge when the badge is refined on the full-resolution frame.
constexpr double refineVerticalRadius = 3.0;
constexpr double refineHorizontalRadius = 2.5;
constexpr float targetedMinimumTextHeight = 0.02F;
// At most this many located labels are compared against the found badge.
constexpr std::int64_t badgeLabelsConsidered = 2;

// Example: a coverage of 0.876 gives "position-line-coverage 0.88".
std::string lineCoverageTag(double coverage) { return fmt::format("position-line-coverage {:.2f}", coverage); }

// A reread counts only when it reads a position of the side whose badge colour was found.
std::optional<ChartClassification> acceptedReread(const std::vector<ChartOCRCandidate>& merged, double observedAt,
                                                  std::int64_t side) {
    // A positive position reads as side 1 and any other as -1. So a reading of the opposite side
    // to the remembered badge is rejected.
    ChartClassification classification = TradingViewChartDetector::classifyDetailed(merged, observedAt, true);
    const auto& observation = classification.observation;
    if (!observation.detected || !observation.position) return std::nullopt;
    const std::int64_t readSide = *observation.position > 0 ? 1 : -1;
    if (readSide != side) return std::nullopt;
    return classification;
}

// The remembered position's line found again in this frame, with what the scan needs to reread its
// label or carry its values forward.
struct FoundLine {
    LocatedPositionLine line;
    ChartNormalizedRect badge;             // in the analysis frame
    ChartNormalizedRect label;             // the remembered label moved with the badge
    std::optional<ChartPane> pane;
    std::optional<PriceAxisMap> map;
    std::optional<double> travel;
    std::vector<std::string> evidence;     // in the order the carried-forward reading lists it
};

// Holds references to the caller's frames, memory and sighting, so it must not outlive the
// classify call. Within `read`, refineBadge runs first because merge and badgeQuantity use the
// badge it sets.
class LabelReread {
public:
    LabelReread(const PixelFrame& frame, const PixelFrame& sourceFrame, double observedAt,
                ChartDetectionMemory& memory, const ChartDetectionMemory::Sighting& remembered, const FoundLine& found,
                const ChartRecognitionTools& tools)
        : frame_(frame),
          sourceFrame_(sourceFrame),
          observedAt_(observedAt),
          memory_(memory),
          remembered_(remembered),
          found_(found),
          tools_(tools) {}

    // The reading of the label beside the found badge from the full-resolution frame, recorded in
    // the memory; nothing when neither the column strip nor a magnified crop reads the position.
    std::optional<ChartReading> read(const std::vector<ChartOCRCandidate>& candidates) {
        if (!refineBadge()) return std::nullopt;
        labelBounds_ = sourceFrame_.pixelBounds(found_.label);

        if (auto column = labelColumnTokens(sourceFrame_, badgeBounds_, labelBounds_, tools_)) {
            // The region being replaced covers the moved label, the refined badge and the strip
            // the column read came from.
            const ChartNormalizedRect replacing = found_.label.unionWith(badge_).unionWith(column->region);
            auto merged = merge(column->tokens, candidates, replacing);
            if (auto reading = accept(std::move(merged), labelColumnReread)) return reading;
        }
        // Crop heights are tried in order and the first accepted reading wins. A crop that cannot
        // be made, or that reads no text, is skipped.
        for (const double targetHeight : labelRereadPlan) {
            const auto crop = sourceFrame_.labelCrop(badgeBounds_, labelBounds_, targetHeight, tools_.scaler);
            if (!crop) continue;
            const auto tokens = recognizeCrop(*crop, sourceFrame_.width, sourceFrame_.height,
                                              targetedMinimumTextHeight, tools_.recognizer);
            if (tokens.empty()) continue;
            auto merged = merge(tokens, candidates, found_.label.unionWith(badge_));
            if (auto reading = accept(std::move(merged), targetedLabelReread)) return reading;
        }
        return std::nullopt;
    }

private:
    // The badge found on the analysis frame, sharpened on the full-resolution one; false when it is
    // too small there to crop around.
    bool refineBadge() {
        // Starts from the analysis-frame badge, so a failed refinement still leaves usable bounds.
        badge_ = found_.badge;
        badgeBounds_ = sourceFrame_.pixelBounds(found_.badge);
        const auto refined = acceptedProbe(
            sourceFrame_.relocateBadge(found_.badge, static_cast<int>(remembered_.side), refineVerticalRadius,
                                       refineHorizontalRadius),
            remembered_.side);
        if (refined) {
            badgeBounds_ = refined->bounds;
            badge_ = sourceFrame_.normalizedRect(refined->bounds);
        }
        // Anything under 2×2 pixels is too small to crop around.
        return badgeBounds_.width() >= 2 && badgeBounds_.height() >= 2;
    }

    std::vector<ChartOCRCandidate> merge(const std::vector<ChartOCRCandidate>& tokens,
                                         const std::vector<ChartOCRCandidate>& candidates,
                                         const ChartNormalizedRect& replacing) {
        return mergeReread(tokens, candidates, replacing, badge_, found_.line.probe.role,
                           [this] { return badgeQuantity(); });
    }

    // Read at most once per scan, and only when a merge asks for it.
    std::optional<double> badgeQuantity() {
        // The outer optional marks that a read was tried, and the inner one keeps a failed read.
        // This way an unreadable badge is not read again by a later merge.
        if (!quantity_) quantity_ = recognizeBadgeQuantity(sourceFrame_, badgeBounds_, labelBounds_, tools_);
        return *quantity_;
    }

    std::optional<ChartReading> accept(std::vector<ChartOCRCandidate> merged, const char* tag) {
        // The order is: classify, tag the evidence, set the viewport shift, apply the price axis,
        // then record in memory. The stored observation therefore already carries all of these.
        auto classification = acceptedReread(merged, observedAt_, remembered_.side);
        if (!classification) return std::nullopt;
        ChartTradeObservation observation = classification->observation.withEvidence(tag);
        if (found_.travel) observation.viewportShift = found_.travel;
        // The map was built on the analysis frame, so it is applied with frame_ rather than
        // sourceFrame_.
        observation = withPriceAxis(observation, found_.map, frame_);
        memory_.recordRead(observation, sighting(observation));
        classification->observation = std::move(observation);
        return ChartReading{std::move(*classification), std::move(merged)};
    }

    const PixelFrame& frame_;
    const PixelFrame& sourceFrame_;
    double observedAt_;
    ChartDetectionMemory& memory_;
    const ChartDetectionMemory::Sighting& remembered_;
    const FoundLine& found_;
    const ChartRecognitionTools& tools_;
    ChartNormalizedRect badge_;
    PixelRect badgeBounds_;
    PixelRect labelBounds_;
    std::optional<std::optional<double>> quantity_;
};

FoundLine describe(const LocatedPositionLine& line, const PixelFrame& frame,
                   const ChartDetectionMemory::Sighting& remembered, const std::vector<ChartOCRCandidate>& candidates) {
    // The label starts empty and is placed below, once the badge is known.
    FoundLine found{line, frame.normalizedRect(line.bounds), {}, {}, {}, {}, {}};
    found.pane = paneContaining(found.badge, frame);
    found.map = priceAxisMap(candidates, frame, found.pane, found.badge);
    found.travel = badgeTravel(remembered.badge, found.badge);
    found.evidence.push_back(lineCoverageTag(line.probe.lineCoverage));
    if (line.widened) found.evidence.emplace_back(relocatedAfterViewportMoved);
    const auto& text = remembered.text;
    // The label moves with the badge: x by the shift of the badge's left edge and y by the shift
    // of its centre, keeping its size. Example: the badge moves from x 0.70, centre 0.40 to x
    // 0.72, centre 0.45, so text at 0.60, 0.38 moves to 0.62, 0.43.
    found.label = {text.x + (found.badge.x - remembered.badge.x),
                   text.y + (found.badge.centerY() - remembered.badge.centerY()), text.width, text.height};
    return found;
}

}  // namespace

ChartReading classify(const PixelFrame& frame, const PixelFrame& sourceFrame, double observedAt,
                      ChartDetectionMemory& memory, ChartOCRPass& ocr) {
    ChartReading reading = recognizePanes(TradingViewProfile{}, frame, sourceFrame, observedAt, ocr);
    ChartTradeObservation& observation = reading.classification.observation;

    if (observation.detected) {
        const auto map = priceAxisMap(reading.candidates, frame, observation.pane, observation.badgeRect);
        observation = withPriceAxis(observation, map, frame);
        // The remembered badge is read before recordRead replaces the sighting, so travel is
        // measured against the previous frame.
        const std::optional<ChartNormalizedRect> rememberedBadge =
            memory.sighting() ? std::optional(memory.sighting()->badge) : std::nullopt;
        if (const auto travel = badgeTravel(rememberedBadge, observation.badgeRect)) observation.viewportShift = travel;
        memory.recordRead(observation, sighting(observation));
        return reading;
    }

    // Labels the recogniser read and the pixels confirmed, although they did not read as a position.
    std::vector<ChartNormalizedRect> locatedBadges;
    for (const auto& located : locatedLabels(reading.candidates)) {
        // Only the first badgeLabelsConsidered located labels are kept.
        if (static_cast<std::int64_t>(locatedBadges.size()) == badgeLabelsConsidered) break;
        locatedBadges.push_back(located.badge);
    }

    // Following a line needs both a sighting and an earlier read; without either, the undetected
    // reading is returned as it is.
    if (!memory.sighting() || !memory.lastRead()) return reading;
    // Copied, so that later memory updates in this call cannot change it.
    const ChartDetectionMemory::Sighting remembered = *memory.sighting();

    const auto line = locatePositionLine(frame, remembered);
    if (!line) {
        // The line is gone from the pixels: the position has ended.
        memory.forget();
        return reading;
    }
    const FoundLine found = describe(*line, frame, remembered, reading.candidates);

    // A located label over the found badge means the recogniser already read that label, so a
    // reread would repeat it.
    const bool labelWasRead = std::any_of(locatedBadges.begin(), locatedBadges.end(),
                                          [&](const ChartNormalizedRect& b) { return b.intersects(found.badge); });
    if (!labelWasRead) {
        if (auto reread = LabelReread(frame, sourceFrame, observedAt, memory, remembered, found, ocr.tools())
                              .read(reading.candidates)) {
            return std::move(*reread);
        }
    }

    // The moved sighting keeps the remembered side but takes the new label and badge positions.
    const ChartDetectionMemory::Sighting moved{found.label, found.badge, remembered.side};
    // The last reading is carried forward only for the same side and within
    // carryForwardMaximumAge.
    if (memory.canCarryForward(observedAt, remembered.side, ChartDetectionMemory::carryForwardMaximumAge)) {
        if (auto carried = memory.carriedForwardObservation(observedAt, moved, observation.recognizedTextCount,
                                                            observation.candidates, found.evidence)) {
            memory.recordCarry(moved);
            observation = withPriceAxis(*carried, found.map, frame);
            return reading;
        }
    }
    // The fallback records where the line is and marks presence only, with its coverage, travel,
    // side, label and badge.
    memory.recordSighting(moved);
    observation = withPriceAxis(observation.withPresence(true, line->probe.lineCoverage, found.travel, remembered.side,
                                                         found.label, found.badge),
                                found.map, frame);
    return reading;
}

}  // namespace halvex::TradingViewChartOCR
