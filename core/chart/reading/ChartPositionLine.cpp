/*
 * Finds a remembered position badge again in a new frame and derives sightings, badge travel and
 * pane membership from normalised rectangles. locatePositionLine searches near the remembered
 * badge first and, only if that fails, over a wider area. A badge found by the wider search must
 * also keep its column and height. Both searches pass their probe through acceptedProbe. The other
 * functions are pure geometry on observations and pane bounds.
 */
#include "core/chart/reading/ChartPositionLine.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/chart/reading/TextRow.h"

namespace halvex {

namespace {

// The remembered badge is searched for near its old place first; a scrolled chart moves it further,
// mostly vertically, so the second search looks much further up and down than sideways.
constexpr double nearVerticalRadius = 3.0;
constexpr double nearHorizontalRadius = 2.5;
constexpr double widenedVerticalRadius = 14.0;
constexpr double widenedHorizontalRadius = 4.0;
// A badge found by the widened search must keep its column and roughly its height.
constexpr double widenedMinimumHeightRatio = 0.6;
constexpr double widenedMaximumHeightRatio = 1.7;
// acceptedProbe rejects a probe whose line covers less than a fifth.
constexpr double minimumLineCoverage = 0.2;

// Whether a badge found by the widened search can still be the remembered one: a scroll moves it
// up or down, but it stays in its column and keeps its size.
bool keepsColumnAndHeight(const PixelRect& found, const PixelRect& remembered) {
    const std::int64_t w = remembered.width();
    const std::int64_t h = remembered.height();
    // A remembered badge with no width or height can never be matched.
    if (w <= 0 || h <= 0) return false;
    const std::int64_t columnShift = std::abs(found.minX - remembered.minX);
    // Column tolerance is twice the remembered width, e.g. 50 columns for a 25-wide badge; a
    // 1-column badge would get only 2, so it may shift by anything below 5.
    const bool sameColumn = 2 * w < 3 ? columnShift < 5 : columnShift <= 2 * w;
    const auto height = static_cast<double>(found.height());
    const auto rememberedHeight = static_cast<double>(h);
    // Height must stay within 0.6 to 1.7 times the remembered one: for 24 rows, 14.4 to 40.8.
    return sameColumn && height >= widenedMinimumHeightRatio * rememberedHeight &&
           height <= widenedMaximumHeightRatio * rememberedHeight;
}

}  // namespace

std::optional<LocatedPositionLine> locatePositionLine(const PixelFrame& frame,
                                                      const ChartDetectionMemory::Sighting& remembered) {
    const int side = static_cast<int>(remembered.side);
    const auto near =
        acceptedProbe(frame.relocateBadge(remembered.badge, side, nearVerticalRadius, nearHorizontalRadius),
                      remembered.side);
    // A near hit skips the column and height check and is reported as not widened.
    if (near) return LocatedPositionLine{near->probe, near->bounds, false};

    const auto widened =
        acceptedProbe(frame.relocateBadge(remembered.badge, side, widenedVerticalRadius, widenedHorizontalRadius),
                      remembered.side);
    // The remembered badge is turned into this frame's pixels for the comparison.
    if (widened && keepsColumnAndHeight(widened->bounds, frame.pixelBounds(remembered.badge))) {
        return LocatedPositionLine{widened->probe, widened->bounds, true};
    }
    return std::nullopt;
}

std::optional<AcceptedProbe> acceptedProbe(const std::optional<PixelFrame::BadgeProbe>& probe, std::int64_t side) {
    if (!probe || !probe->bounds) return std::nullopt;
    // The negated >= makes a NaN coverage fail too; a side of 0, or a role whose badge side
    // differs, fails the side check.
    if (ChartVisualRole{probe->role}.badgeSide() != side || !(probe->lineCoverage >= minimumLineCoverage)) {
        return std::nullopt;
    }
    return AcceptedProbe{*probe, *probe->bounds};
}

std::optional<double> badgeTravel(const std::optional<ChartNormalizedRect>& from,
                                  const std::optional<ChartNormalizedRect>& to) {
    if (!from || !to || !from->plausiblySameBadge(*to)) return std::nullopt;
    // Straight-line distance between centres, e.g. 0.03 across and 0.04 down give 0.05.
    return std::hypot(to->centerX() - from->centerX(), to->centerY() - from->centerY());
}

std::optional<ChartDetectionMemory::Sighting> sighting(const ChartTradeObservation& observation) {
    // Flat, absent or undetected positions give no sighting; the side is only the sign of the
    // position, so 2 and 0.5 both give 1.
    if (!observation.detected || !observation.position || *observation.position == 0) return std::nullopt;
    const auto hasArea = [](const std::optional<ChartNormalizedRect>& rect) {
        return rect && rect->width > 0 && rect->height > 0;
    };
    // Both the label and the badge need a positive width and height.
    if (!hasArea(observation.labelRect) || !hasArea(observation.badgeRect)) return std::nullopt;
    return ChartDetectionMemory::Sighting{*observation.labelRect, *observation.badgeRect,
                                          *observation.position > 0 ? 1 : -1};
}

std::optional<ChartPane> paneContaining(const ChartNormalizedRect& rect, std::int64_t frameWidth,
                                        const std::vector<PixelFrame::PaneBounds>& panes) {
    // A frame without columns, or with no split, has no pane to name.
    if (frameWidth <= 0 || panes.size() <= 1) return std::nullopt;
    const auto width = static_cast<double>(frameWidth);
    // The centre's pixel column: centre 0.6 in a 640-wide frame is column 384.
    const double column = rect.centerX() * width;
    for (std::size_t index = 0; index < panes.size(); ++index) {
        const auto& pane = panes[index];
        // Ranges are half-open, so a centre on a divider column lies in no pane and the loop ends
        // with nothing.
        if (static_cast<double>(pane.minX) <= column && column < static_cast<double>(pane.maxX)) {
            return ChartPane{static_cast<std::int64_t>(index), static_cast<std::int64_t>(panes.size()),
                             static_cast<double>(pane.minX) / width, static_cast<double>(pane.maxX) / width};
        }
    }
    return std::nullopt;
}

}  // namespace halvex
