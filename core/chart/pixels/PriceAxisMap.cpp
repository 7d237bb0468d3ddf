/*
 * Fits a straight row-to-price line to the prices read from a chart's axis labels, and refuses
 * columns that do not behave like an axis. fit merges readings of one price into a tick at their
 * mean row and sorts the ticks top to bottom. It then alternates a Theil–Sen line (robustLine,
 * built on median) with the median neighbouring price gap, dropping the worst-fitting tick until
 * every residual is within a fifth of that gap. When the remaining gaps still fail isTickLattice,
 * latticeTicks keeps only the ticks of the best lattice and the line is fitted again. The helpers
 * are static and share no state; those that compare neighbours expect ticks already in row order.
 */
#include "core/chart/pixels/PriceAxisMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace halvex {

// Takes its vector by value and sorts that copy. An even count averages the two middle values: {3,
// 1, 2, 10} sorts to 1, 2, 3, 10 and gives (2 + 3) / 2 = 2.5.
std::optional<double> PriceAxisMap::median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (values[middle - 1] + values[middle]) / 2.0;
}

std::optional<PriceAxisMap::Line> PriceAxisMap::robustLine(const std::vector<Label>& ticks) {
    std::vector<double> slopes;
    // Room for every unordered pair, n(n−1)/2; the guard keeps n − 1 from wrapping when there are
    // no ticks.
    slopes.reserve(ticks.size() * (ticks.size() > 0 ? ticks.size() - 1 : 0) / 2);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        for (std::size_t j = i + 1; j < ticks.size(); ++j) {
            const double rowDifference = ticks[j].centerRow - ticks[i].centerRow;
            // Pairs on the same row would divide by nearly zero and are skipped. When all ticks
            // share one row, no slope remains, the median is empty and the fit fails.
            if (!(std::fabs(rowDifference) > std::numeric_limits<double>::epsilon())) continue;
            const double slope = (ticks[j].price - ticks[i].price) / rowDifference;
            if (std::isfinite(slope)) slopes.push_back(slope);
        }
    }
    const auto slope = median(std::move(slopes));
    if (!slope || !std::isfinite(*slope)) return std::nullopt;
    std::vector<double> intercepts;
    intercepts.reserve(ticks.size());
    // With the slope fixed, each tick gives its own intercept and the median of those is taken.
    // For (4500, row 100) and (4490, row 200) the slope is −10 / 100 = −0.1, and both ticks give
    // 4510.
    for (const Label& tick : ticks) intercepts.push_back(tick.price - tick.centerRow * *slope);
    const auto intercept = median(std::move(intercepts));
    if (!intercept || !std::isfinite(*intercept)) return std::nullopt;
    return Line{*slope, *intercept};
}

std::optional<double> PriceAxisMap::medianNeighbouringGap(const std::vector<Label>& ticks) {
    std::vector<double> gaps;
    for (std::size_t i = 0; i + 1 < ticks.size(); ++i) {
        const double gap = std::fabs(ticks[i + 1].price - ticks[i].price);
        // Equal neighbouring prices give no gap; if every neighbour repeats a price, the median is
        // empty.
        if (gap > 0) gaps.push_back(gap);
    }
    const auto gap = median(std::move(gaps));
    if (!gap || !(*gap > 0)) return std::nullopt;
    return gap;
}

bool PriceAxisMap::descendsStrictly(const std::vector<Label>& ticks) {
    for (std::size_t i = 0; i + 1 < ticks.size(); ++i) {
        // Ticks arrive top row first, so each price must lie strictly above the next; fewer than
        // two ticks pass.
        if (!(ticks[i].price > ticks[i + 1].price)) return false;
    }
    return true;
}

bool PriceAxisMap::isTickLattice(const std::vector<Label>& ticks, double spacing) {
    // Three ticks give only two gaps; the negated test also turns away a NaN spacing.
    if (ticks.size() < 3 || !(spacing > 0)) return false;
    std::size_t counted = 0;
    const std::size_t differences = ticks.size() - 1;
    for (std::size_t i = 0; i < differences; ++i) {
        const double difference = std::fabs(ticks[i + 1].price - ticks[i].price);
        // Number of spacings a gap spans, rounded. With spacing 10, gaps 10, 10 and 70 give 1, 1
        // and 7; 7 is above maximumTickMultiple, so two of three count and 4 > 3 passes.
        const double multiple = std::round(difference / spacing);
        if (multiple >= 1 && multiple <= static_cast<double>(maximumTickMultiple) &&
            std::fabs(difference - multiple * spacing) <= tickLatticeTolerance * spacing) {
            ++counted;
        }
    }
    // Strict majority. With spacing 25, gaps 10, 25 and 35 round to 0, 1 and 1, and 35 is 10 off
    // 25, beyond 0.25 × 25 = 6.25. Only one counts, and 2 > 3 fails.
    return 2 * counted > differences;
}

std::optional<std::vector<PriceAxisMap::Label>> PriceAxisMap::latticeTicks(const std::vector<Label>& ticks) {
    // A price is on the lattice of spacing s through an anchor when it is within a tenth of s of a
    // whole multiple of s away from the anchor.
    constexpr double onLatticeFraction = 0.1;
    std::vector<double> spacings;
    for (std::size_t i = 0; i + 1 < ticks.size(); ++i) {
        const double gap = std::fabs(ticks[i + 1].price - ticks[i].price);
        if (gap > 0) spacings.push_back(gap);
    }
    std::vector<Label> best;
    double bestSpacing = 0;
    // Every positive neighbouring gap is tried as spacing, with every tick as anchor, so the work
    // grows with gaps × ticks × ticks.
    for (const double spacing : spacings) {
        for (const Label& anchor : ticks) {
            std::vector<Label> on;
            // Ticks are collected in input order, so the kept lattice stays in row order for the
            // neighbour checks fit runs on it.
            for (const Label& tick : ticks) {
                const double steps = (tick.price - anchor.price) / spacing;
                if (std::fabs(steps - std::round(steps)) <= onLatticeFraction) on.push_back(tick);
            }
            // More ticks wins. On a tie the wider spacing wins, and an equal count at an equal
            // spacing keeps the first found.
            if (on.size() > best.size() || (on.size() == best.size() && spacing > bestSpacing)) {
                best = std::move(on);
                bestSpacing = spacing;
            }
        }
    }
    // With only a few labels a tag cannot be told from a tick: the lattice must keep twice the
    // fewest ticks of an axis, and more than half of all.
    if (static_cast<std::int64_t>(best.size()) < 2 * minimumTickCount || 2 * best.size() <= ticks.size()) {
        return std::nullopt;
    }
    return best;
}

std::optional<PriceAxisMap> PriceAxisMap::fit(const std::vector<Label>& labels, RowRange paneRows) {
    // One tick per distinct price, at the mean row of its readings.
    std::map<double, std::pair<double, std::int64_t>> rowsByPrice;
    for (const Label& label : labels) {
        // Non-finite prices or rows are dropped. The map keys on the exact price, so readings
        // merge only when their values are equal.
        if (!std::isfinite(label.price) || !std::isfinite(label.centerRow)) continue;
        auto& [rowSum, count] = rowsByPrice[label.price];
        rowSum += label.centerRow;
        ++count;
    }
    const auto distinct = static_cast<std::int64_t>(rowsByPrice.size());
    // Counted after merging, so repeated readings of one price add a single tick.
    if (distinct < minimumTickCount || distinct > maximumLabelsConsidered) return std::nullopt;
    std::vector<Label> ticks;
    ticks.reserve(rowsByPrice.size());
    for (const auto& [price, rows] : rowsByPrice) {
        ticks.push_back({price, rows.first / static_cast<double>(rows.second)});
    }
    std::stable_sort(ticks.begin(), ticks.end(),
                     [](const Label& a, const Label& b) { return a.centerRow < b.centerRow; });

    std::vector<double> offGrid;
    Line line;
    double gap = 0;
    while (true) {
        const auto fitted = robustLine(ticks);
        if (!fitted) return std::nullopt;
        const auto spacing = medianNeighbouringGap(ticks);
        if (!spacing) return std::nullopt;
        line = *fitted;
        gap = *spacing;
        std::size_t worst = 0;
        // Starting below zero makes sure some tick is chosen; on equal residuals the earliest row
        // wins.
        double worstResidual = -1;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const double residual = std::fabs(ticks[i].price - (ticks[i].centerRow * line.slope + line.intercept));
            if (residual > worstResidual) {
                worstResidual = residual;
                worst = i;
            }
        }
        // Ticks 4500@100, 4490@200, 4880@300, 4470@400, 4460@500 give a median slope of −0.1 and
        // intercept 4510. The gaps 10, 390, 410, 10 give a median gap of 200. 4880 lies 400 off
        // the predicted 4480, above 0.2 × 200 = 40, so it goes. The next round has gaps 10, 20, 10
        // (median 10) and no residual.
        if (worstResidual <= maximumResidualFraction * gap) break;
        offGrid.push_back(ticks[worst].price);
        ticks.erase(ticks.begin() + static_cast<std::ptrdiff_t>(worst));
        if (static_cast<std::int64_t>(ticks.size()) < minimumTickCount) return std::nullopt;
    }

    // Price tags (last price, orders, the position) sit on the axis line between the ticks; when they
    // are many they spoil the median gap and the lattice check. Set aside the ticks off the best
    // lattice and fit the rest again.
    if (!isTickLattice(ticks, gap)) {
        const auto onLattice = latticeTicks(ticks);
        if (!onLattice) return std::nullopt;
        // Prices are distinct after the merge, so matching on price identifies each tick.
        for (const Label& tick : ticks) {
            const bool kept = std::any_of(onLattice->begin(), onLattice->end(),
                                          [&](const Label& other) { return other.price == tick.price; });
            if (!kept) offGrid.push_back(tick.price);
        }
        ticks = *onLattice;
        const auto fitted = robustLine(ticks);
        const auto spacing = medianNeighbouringGap(ticks);
        if (!fitted || !spacing) return std::nullopt;
        line = *fitted;
        gap = *spacing;
    }
    // A negative slope means prices fall as rows go down; the lattice is checked on the final
    // ticks and gap.
    if (!(line.slope < 0) || !descendsStrictly(ticks) || !isTickLattice(ticks, gap)) return std::nullopt;
    // Both bounds are used, the exclusive upper one included. For rows [0, 1000) and the line
    // −0.1, 4510 this gives 4510 and 4410, and min/max order them.
    const double atLower = static_cast<double>(paneRows.lowerBound) * line.slope + line.intercept;
    const double atUpper = static_cast<double>(paneRows.upperBound) * line.slope + line.intercept;
    if (!std::isfinite(atLower) || !std::isfinite(atUpper)) return std::nullopt;

    std::sort(offGrid.begin(), offGrid.end());
    PriceAxisMap map;
    map.pricePerRow = line.slope;
    map.priceAtRowZero = line.intercept;
    map.low = std::min(atLower, atUpper);
    map.high = std::max(atLower, atUpper);
    // The ticks descend, so the last is the lowest price and the first the highest.
    map.tickPriceLow = ticks.back().price;
    map.tickPriceHigh = ticks.front().price;
    map.tickSpacing = gap;
    map.tickCount = static_cast<std::int64_t>(ticks.size());
    map.offGridPrices = std::move(offGrid);
    return map;
}

}  // namespace halvex
