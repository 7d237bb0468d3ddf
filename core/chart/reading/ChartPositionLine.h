#pragma once

#include <optional>
#include <vector>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartDetectionMemory.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartTradeObservation.h"
#include "core/media/PixelRect.h"

namespace halvex {

// The remembered position's badge and line found again in the pixels.
struct LocatedPositionLine {
    PixelFrame::BadgeProbe probe;
    PixelRect bounds;       // the badge in the analysis frame
    bool widened = false;   // found only by the widened search: the chart had moved

    bool operator==(const LocatedPositionLine&) const = default;
};

struct AcceptedProbe {
    PixelFrame::BadgeProbe probe;
    PixelRect bounds;

    bool operator==(const AcceptedProbe&) const = default;
};

std::optional<LocatedPositionLine> locatePositionLine(const PixelFrame& frame,
                                                      const ChartDetectionMemory::Sighting& remembered);
// A probe of the given side's colour with bounds and a line over at least a fifth of its stretch.
std::optional<AcceptedProbe> acceptedProbe(const std::optional<PixelFrame::BadgeProbe>& probe, std::int64_t side);
// How far a badge moved between two readings (normalised units), when both look like the same badge.
std::optional<double> badgeTravel(const std::optional<ChartNormalizedRect>& from,
                                  const std::optional<ChartNormalizedRect>& to);
std::optional<ChartDetectionMemory::Sighting> sighting(const ChartTradeObservation& observation);
// The pane, among the panes of a frame `frameWidth` columns wide, whose columns hold the
// rectangle's centre; nothing for a frame of one pane.
std::optional<ChartPane> paneContaining(const ChartNormalizedRect& rect, std::int64_t frameWidth,
                                        const std::vector<PixelFrame::PaneBounds>& panes);

}  // namespace halvex
