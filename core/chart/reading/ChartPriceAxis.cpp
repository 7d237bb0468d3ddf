/*
 * Turns OCR text read off a chart frame into a price-to-row mapping and applies it to a trade
 * observation. numericColumns keeps bare positive numbers inside the pane's horizontal window and
 * groups them by pixel column. priceAxisMap fits a PriceAxisMap to each group over the rows
 * chartBandRows yields, and isBetter picks which column to keep. visiblePriceRange clips the
 * fitted range to one tick past the outermost ticks, and withPriceAxis uses both to fill the
 * observation's entry, tolerance, range and readability flag.
 */
#include "core/chart/reading/ChartPriceAxis.h"

#include <algorithm>
#include <cmath>

#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/TextPattern.h"

namespace halvex {

namespace {

// The toolbar above and the time axis below the chart carry numbers that are not prices.
constexpr double bandTopFraction = 0.06;
constexpr double bandBottomFraction = 0.94;
// Puts every column left of the badge behind every column right of it.
constexpr double leftOfBadgePenalty = 1'000'000'000;

// One accepted label in frame pixels: centerRow counts down from the top because the candidate's
// normalised y is flipped, and height is at least one pixel, which gives the column gap test a
// floor.
struct TickLabel {
    double centerColumn = 0;
    double centerRow = 0;
    double height = 0;
    double price = 0;
};

// With a badge, the price axis is the fitted column nearest to the right of it: a depth-of-market
// ladder or a watchlist further right can hold more evenly spaced numbers than the axis itself, so
// the number of ticks only decides between columns at the same place. Without a badge, the column
// with more ticks wins, then the rightmost.
bool isBetter(const NumericColumn& column, std::int64_t ticks, const NumericColumn& chosen, std::int64_t chosenTicks,
              const std::optional<double>& badgeRightEdge) {
    if (!badgeRightEdge) {
        if (ticks != chosenTicks) return ticks > chosenTicks;
        return column.centerX > chosen.centerX;
    }
    // Right of the badge, nearer scores higher, up to zero. Left of it, the score is the centre
    // minus the penalty, so the closest left column ranks highest among left columns yet below
    // every right one. With the edge at 640, columns at 700 and 980 score −60 and −340.
    const auto score = [&](double centerX) {
        return centerX >= *badgeRightEdge ? -(centerX - *badgeRightEdge) : centerX - leftOfBadgePenalty;
    };
    // Ticks only break ties in score, which happen for equal centres; a full tie returns false and
    // keeps the earlier column.
    if (score(column.centerX) != score(chosen.centerX)) return score(column.centerX) > score(chosen.centerX);
    return ticks > chosenTicks;
}

}  // namespace

std::optional<PriceAxisMap> priceAxisMap(const std::vector<ChartOCRCandidate>& candidates, const PixelFrame& frame,
                                         const std::optional<ChartPane>& pane,
                                         const std::optional<ChartNormalizedRect>& badge) {
    if (frame.height <= 0) return std::nullopt;
    const auto band = chartBandRows(frame);
    if (!band) return std::nullopt;

    std::optional<double> badgeRightEdge;
    if (badge) badgeRightEdge = badge->maxX() * static_cast<double>(frame.width);

    std::optional<std::pair<NumericColumn, PriceAxisMap>> chosen;
    for (auto& column : numericColumns(candidates, frame, pane)) {
        auto map = PriceAxisMap::fit(column.labels, *band);
        if (!map) continue;
        // Columns arrive left to right; one whose fit fails never displaces the choice, and
        // because isBetter is strict, equal columns keep the first.
        if (!chosen || isBetter(column, map->tickCount, chosen->first, chosen->second.tickCount, badgeRightEdge)) {
            chosen.emplace(std::move(column), std::move(*map));
        }
    }
    if (!chosen) return std::nullopt;
    return chosen->second;
}

std::vector<NumericColumn> numericColumns(const std::vector<ChartOCRCandidate>& candidates, const PixelFrame& frame,
                                          const std::optional<ChartPane>& pane) {
    double windowMin = 0;
    double windowMax = 1;
    if (pane) {
        // A pane without width or a frame without pixels gives no columns; without a pane the
        // window is the whole normalised width 0..1.
        if (!(pane->minX < pane->maxX) || frame.width <= 0 || frame.height <= 0) return {};
        windowMin = pane->minX;
        windowMax = pane->maxX;
    }
    const auto width = static_cast<double>(frame.width);
    const auto height = static_cast<double>(frame.height);

    std::vector<TickLabel> ticks;
    for (const auto& candidate : candidates) {
        const double centerX = candidate.x + candidate.width / 2;
        if (!(centerX >= windowMin && centerX <= windowMax)) continue;
        const std::string text = normalizedText(candidate.text);
        if (!isBareNumber(text)) continue;
        const auto price = parseAmount(text);
        if (!price || !(*price > 0)) continue;
        ticks.push_back({centerX * width, (1 - (candidate.y + candidate.height / 2)) * height,
                         std::max(candidate.height * height, 1.0), *price});
    }
    std::stable_sort(ticks.begin(), ticks.end(),
                     [](const TickLabel& a, const TickLabel& b) { return a.centerColumn < b.centerColumn; });

    // A gap wider than the taller of two neighbouring labels separates two columns of numbers.
    std::vector<std::vector<TickLabel>> groups;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // Only the horizontal gap between neighbouring sorted centres splits columns: with both
        // heights 16, centres 900 and 916 stay together while 900 and 917 split.
        const bool startsColumn =
            i == 0 || ticks[i].centerColumn - ticks[i - 1].centerColumn > std::max(ticks[i].height, ticks[i - 1].height);
        if (startsColumn) groups.emplace_back();
        groups.back().push_back(ticks[i]);
    }

    std::vector<NumericColumn> columns;
    columns.reserve(groups.size());
    for (const auto& group : groups) {
        NumericColumn column;
        double sum = 0;
        for (const auto& tick : group) {
            sum += tick.centerColumn;
            column.labels.push_back({tick.price, tick.centerRow});
        }
        column.centerX = sum / static_cast<double>(group.size());
        columns.push_back(std::move(column));
    }
    return columns;
}

std::optional<PriceAxisMap::RowRange> chartBandRows(const PixelFrame& frame) {
    if (frame.height <= 0) return std::nullopt;
    const auto height = static_cast<double>(frame.height);
    // Rounds half away from zero, then clamps to the last row: 1024 rows give 61.44 → 61 and
    // 962.56 → 963; one row clamps both ends to 0, and the range is rejected.
    const auto row = [&](double fraction) {
        return std::clamp(static_cast<std::int64_t>(std::round(height * fraction)), std::int64_t{0}, frame.height - 1);
    };
    const std::int64_t start = row(bandTopFraction);
    const std::int64_t end = row(bandBottomFraction);
    if (start >= end) return std::nullopt;
    return PriceAxisMap::RowRange{start, end};
}

std::optional<PriceRange> visiblePriceRange(const PriceAxisMap& map) {
    // Each edge reaches one tick spacing past the outermost tick but never past the fitted band:
    // ticks 4470..4500, spacing 10 and band 4450..4510 give 4460..4510.
    const double low = std::max(map.low, map.tickPriceLow - map.tickSpacing);
    const double high = std::min(map.high, map.tickPriceHigh + map.tickSpacing);
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) return std::nullopt;
    return PriceRange{low, high};
}

ChartTradeObservation withPriceAxis(const ChartTradeObservation& observation, const std::optional<PriceAxisMap>& map,
                                    const PixelFrame& frame) {
    std::optional<double> entry;
    std::optional<double> tolerance;
    std::optional<double> low;
    std::optional<double> high;
    if (map) {
        if (observation.badgeRect) {
            const PixelRect badge = frame.pixelBounds(*observation.badgeRect);
            if (badge.height() > 0) {
                // Rows 290..314 give centre 302; with 4510 at row zero and −0.1 per row the entry
                // is 4479.8, and 24 rows give a tolerance of 0.1 × 24 × 1.5 = 3.6.
                const double centerRow = static_cast<double>(badge.minY + badge.maxY) / 2;
                entry = map->priceAtRowZero + centerRow * map->pricePerRow;
                // The line may sit anywhere on the badge's rows, and a little beyond.
                tolerance = std::abs(map->pricePerRow) * static_cast<double>(badge.height()) * 1.5;
            }
        }
        if (const auto range = visiblePriceRange(*map)) {
            low = range->low;
            high = range->high;
        }
    }
    // Readability follows only whether a map exists, so a map without a usable range still reads
    // as an axis, while with no map every price field is passed empty.
    return observation.withPriceAxis(entry, tolerance, low, high, map.has_value());
}

}  // namespace halvex
