#include "core/chart/platforms/tradingview/TradingViewScanPass.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"
#include "core/chart/platforms/tradingview/TradingViewLabelRereads.h"
#include "core/chart/platforms/tradingview/TradingViewProfile.h"
#include "core/chart/reading/ChartPaneRecognition.h"
#include "core/chart/reading/ChartPositionLine.h"
#include "core/chart/reading/ChartPriceAxis.h"

namespace halvex::tradingview {

namespace {

constexpr const char* relocatedAfterViewportMoved = "position-line-relocated-after-viewport-moved";
constexpr std::int64_t badgeLabelsConsidered = 2;

std::string lineCoverageTag(double coverage) { return fmt::format("position-line-coverage {:.2f}", coverage); }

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

// The label beside the found badge reread from the full-resolution frame and, when it reads the
// position, recorded in the memory with the line's travel and the price axis.
std::optional<ChartReading> rereadFoundLabel(const FoundLine& found, const ChartDetectionMemory::Sighting& remembered,
                                             const std::vector<ChartOCRCandidate>& candidates,
                                             const PixelFrame& frame, const PixelFrame& sourceFrame,
                                             double observedAt, ChartDetectionMemory& memory,
                                             const ChartRecognitionTools& tools) {
    const LocatedLabel label{found.badge, found.label, ChartVisualRole{found.line.probe.role}, remembered.side};
    auto reread = rereadLabel(label, candidates, sourceFrame, std::nullopt, observedAt, true, tools);
    if (!reread) return std::nullopt;
    ChartTradeObservation observation = reread->classification.observation.withEvidence(reread->evidence);
    if (found.travel) observation.viewportShift = found.travel;
    observation = withPriceAxis(observation, found.map, frame);
    memory.recordRead(observation, sighting(observation));
    reread->classification.observation = std::move(observation);
    return ChartReading{std::move(reread->classification), std::move(reread->candidates)};
}

FoundLine describe(const LocatedPositionLine& line, const PixelFrame& frame,
                   const std::vector<PixelFrame::PaneBounds>& panes, const ChartDetectionMemory::Sighting& remembered,
                   const std::vector<ChartOCRCandidate>& candidates) {
    FoundLine found{line, frame.normalizedRect(line.bounds), {}, {}, {}, {}, {}};
    found.pane = paneContaining(found.badge, frame.width, panes);
    found.map = priceAxisMap(candidates, frame, found.pane, found.badge);
    found.travel = badgeTravel(remembered.badge, found.badge);
    found.evidence.push_back(lineCoverageTag(line.probe.lineCoverage));
    if (line.widened) found.evidence.emplace_back(relocatedAfterViewportMoved);
    const auto& text = remembered.text;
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
        const std::optional<ChartNormalizedRect> rememberedBadge =
            memory.sighting() ? std::optional(memory.sighting()->badge) : std::nullopt;
        if (const auto travel = badgeTravel(rememberedBadge, observation.badgeRect)) observation.viewportShift = travel;
        memory.recordRead(observation, sighting(observation));
        return reading;
    }

    // Labels the recogniser read and the pixels confirmed, although they did not read as a position.
    std::vector<ChartNormalizedRect> locatedBadges;
    for (const auto& located : locatedLabels(reading.candidates)) {
        if (static_cast<std::int64_t>(locatedBadges.size()) == badgeLabelsConsidered) break;
        locatedBadges.push_back(located.badge);
    }

    // Without a position on screen the price axis of the position's chart still tells whether its
    // entry is in view, which is what separates a close from a chart scrolled away from the entry.
    const auto withoutPosition = [&]() -> ChartReading {
        observation = withPriceAxis(observation, priceAxisMap(reading.candidates, frame, memory.positionPane(), {}),
                                    frame);
        return std::move(reading);
    };
    if (!memory.sighting() || !memory.lastRead()) return withoutPosition();
    const ChartDetectionMemory::Sighting remembered = *memory.sighting();

    const auto line = locatePositionLine(frame, remembered);
    if (!line) {
        // The line is gone from the pixels: the position has ended.
        memory.forget();
        return withoutPosition();
    }
    const FoundLine found = describe(*line, frame, passPanes(frame, sourceFrame, ocr), remembered, reading.candidates);

    const bool labelWasRead = std::any_of(locatedBadges.begin(), locatedBadges.end(),
                                          [&](const ChartNormalizedRect& b) { return b.intersects(found.badge); });
    if (!labelWasRead) {
        if (auto reread = rereadFoundLabel(found, remembered, reading.candidates, frame, sourceFrame, observedAt, memory,
                                           ocr.tools())) {
            return std::move(*reread);
        }
    }

    const ChartDetectionMemory::Sighting moved{found.label, found.badge, remembered.side};
    if (memory.canCarryForward(observedAt, remembered.side, ChartDetectionMemory::carryForwardMaximumAge)) {
        if (auto carried = memory.carriedForwardObservation(observedAt, moved, observation.recognizedTextCount,
                                                            observation.candidates, found.evidence)) {
            memory.recordCarry(moved);
            observation = withPriceAxis(*carried, found.map, frame);
            return reading;
        }
    }
    memory.recordSighting(moved);
    observation = withPriceAxis(observation.withPresence(true, line->probe.lineCoverage, found.travel, remembered.side,
                                                         found.label, found.badge),
                                found.map, frame);
    return reading;
}

}  // namespace halvex::tradingview
