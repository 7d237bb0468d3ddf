/*
 * Reads one WealthCharts frame: panes are recognised, the observation gets a price axis mapped
 * onto its pane, and when nothing was read the badge kept in the detection memory is searched for
 * again. The memory links frames: a read stores its sighting, a relocation moves the stored label
 * along with the badge, and a failed relocation forgets it. Every change is made through the
 * reference into the returned reading.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsScanPass.h"

#include <fmt/format.h>

#include "core/chart/platforms/wealthcharts/WealthChartsBoxProbe.h"
#include "core/chart/platforms/wealthcharts/WealthChartsProfile.h"
#include "core/chart/reading/ChartPaneRecognition.h"
#include "core/chart/reading/ChartPositionLine.h"
#include "core/chart/reading/ChartPriceAxis.h"

namespace halvex::wealthcharts {

ChartReading classify(const PixelFrame& frame, const PixelFrame& sourceFrame, double observedAt,
                      ChartDetectionMemory& memory, ChartOCRPass& ocr, const std::optional<std::string>& windowTitle) {
    ChartReading reading =
        recognizePanes(WealthChartsProfile{}, frame, sourceFrame, observedAt, ocr, windowTitle);
    ChartTradeObservation& observation = reading.classification.observation;
    // Without a position the chart that showed it last still tells, by its price axis, whether the
    // entry is in view: that is what separates a close from a chart scrolled away from the entry.
    const std::optional<ChartPane> axisPane = observation.detected ? observation.pane : memory.positionPane();
    observation =
        withPriceAxis(observation, priceAxisMap(reading.candidates, frame, axisPane, observation.badgeRect), frame);

    if (observation.detected) {
        const std::optional<ChartNormalizedRect> rememberedBadge =
            memory.sighting() ? std::optional(memory.sighting()->badge) : std::nullopt;
        // Travel is measured against the badge stored from the previous frame, before recordRead
        // replaces it.
        if (const auto travel = badgeTravel(rememberedBadge, observation.badgeRect)) observation.viewportShift = travel;
        memory.recordRead(observation, sighting(observation));
        return reading;
    }
    // A lined position box whose text the classifier could not accept is already known present.
    if (observation.positionLinePresent) return reading;
    if (!memory.sighting() || !memory.lastRead()) return reading;

    // Copied, since recordSighting below overwrites the stored sighting that the label shift is
    // computed from.
    const ChartDetectionMemory::Sighting remembered = *memory.sighting();
    const auto found = wealthcharts::relocateBox(frame, remembered.badge);
    if (!found) {
        memory.forget();
        return reading;
    }
    const ChartNormalizedRect badge = frame.normalizedRect(found->bounds);
    const std::optional<ChartPane> pane =
        paneContaining(badge, frame.width, passPanes(frame, sourceFrame, ocr));
    const auto map = priceAxisMap(reading.candidates, frame, pane, badge);
    const ChartNormalizedRect& text = remembered.text;
    // The label keeps its size and moves as the badge did: horizontally by the badge's left edge,
    // vertically by its centre; a badge moved from x 0.40 to 0.45 moves the label 0.05 right.
    const ChartNormalizedRect label{text.x + (badge.x - remembered.badge.x),
                                    text.y + (badge.centerY() - remembered.badge.centerY()), text.width, text.height};
    memory.recordSighting({label, badge, remembered.side});

    observation = observation.withEvidence(fmt::format("wc-dashed-line-coverage {:.2f}", found->lineCoverage));
    // detected stays false, so the relocated box counts as present without any values.
    observation.positionLinePresent = true;
    observation.positionLineCoverage = found->lineCoverage;
    if (const auto travel = badgeTravel(remembered.badge, badge)) observation.viewportShift = travel;
    observation.labelRect = label;
    observation.badgeRect = badge;
    observation = withPriceAxis(observation, map, frame);
    return reading;
}

}  // namespace halvex::wealthcharts
