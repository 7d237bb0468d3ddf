/*
 * Finds coloured, outlined label boxes in a frame's pixels and classifies them by outline hue.
 * probeOutlinedBox starts from a recognised text's rectangle and looks for an outline row of one
 * hue above and below it, first by row majority and otherwise by a long run of one hue. It then
 * checks the box's height against the text, that its interior and surroundings are not filled with
 * colour, how far it reaches sideways, and how much of a line of the same hue leaves it.
 * relocateBox finds a remembered blue or cool box again by scanning rows around its old place, and
 * boxInteriorCrop cuts a box's interior out as a padded, magnified grey image.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsBoxProbe.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace halvex::wealthcharts {

namespace {

namespace P = WealthChartsPalette;

std::optional<WealthChartsHue> hueAt(const PixelFrame& frame, std::int64_t x, std::int64_t y) {
    const std::optional<PixelFrame::RGB> rgb = frame.color(x, y);
    return rgb ? hueOf(*rgb) : std::nullopt;
}

std::int64_t length(const PixelFrame::Span& span) { return span.upper - span.lower; }

std::int64_t overlap(const PixelFrame::Span& a, const PixelFrame::Span& b) {
    return std::max<std::int64_t>(0, std::min(a.upper, b.upper) - std::max(a.lower, b.lower));
}

// The rows of a box's interior [first, end) that are sampled for fill: `depth` rows next to each
// outline.
std::vector<std::int64_t> interiorSampleRows(std::int64_t first, std::int64_t end, std::int64_t depth) {
    std::vector<std::int64_t> rows;
    for (std::int64_t y = first; y < std::min(first + depth, end); ++y) rows.push_back(y);
    for (std::int64_t y = std::max(first, end - depth); y < end; ++y) rows.push_back(y);
    return rows;
}

// The same a fifth of the box deep, away from the text's own rows when any are.
std::vector<std::int64_t> interiorSampleRows(std::int64_t first, std::int64_t end, std::int64_t boxHeight,
                                             const PixelRect& text) {
    // Rows inside the text's [minY, maxY) are dropped so that the text's own pixels do not count
    // toward the interior's colour. When that would drop every row, the full set is used.
    const std::vector<std::int64_t> rows = interiorSampleRows(first, end, boxHeight / 5);
    std::vector<std::int64_t> outsideText;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(outsideText),
                 [&](std::int64_t y) { return y < text.minY || y >= text.maxY; });
    return outsideText.empty() ? rows : outsideText;
}

std::optional<WealthChartsHue> solidHueAt(const PixelFrame& frame, std::int64_t x, std::int64_t y) {
    const std::optional<PixelFrame::RGB> rgb = frame.color(x, y);
    return rgb ? solidHueOf(*rgb) : std::nullopt;
}

// The share of the pixels of `rows` × `span` inside the frame whose solid hue `counts`; 0 for none.
template <typename Counts>
double shareOf(const PixelFrame& frame, const std::vector<std::int64_t>& rows, PixelFrame::Span span, Counts counts) {
    std::int64_t pixels = 0;
    std::int64_t counted = 0;
    for (const std::int64_t y : rows) {
        if (y < 0 || y >= frame.height) continue;
        for (std::int64_t x = std::max<std::int64_t>(0, span.lower); x < std::min(span.upper, frame.width); ++x) {
            ++pixels;
            if (counts(solidHueAt(frame, x, y))) ++counted;
        }
    }
    return pixels == 0 ? 0.0 : static_cast<double>(counted) / static_cast<double>(pixels);
}

double shareOfHue(const PixelFrame& frame, const std::vector<std::int64_t>& rows, PixelFrame::Span span,
                  WealthChartsHue hue) {
    return shareOf(frame, rows, span, [hue](std::optional<WealthChartsHue> pixel) { return pixel == hue; });
}

ChartVisualKind roleOf(WealthChartsHue hue) {
    // Blue and cool outlines both mean a position box. The hue other has no role and falls through
    // to boxAmbiguous.
    switch (hue) {
        case WealthChartsHue::blue:
        case WealthChartsHue::cool:
            return ChartVisualKind::boxPosition;
        case WealthChartsHue::green:
            return ChartVisualKind::boxLimit;
        case WealthChartsHue::red:
            return ChartVisualKind::boxStop;
        case WealthChartsHue::other:
            break;
    }
    return ChartVisualKind::boxAmbiguous;
}

// The rows of an outline found by a search: its inner row (nearest the text), its outer row and hue.
struct Outline {
    bool found = false;
    // inner is the first row found when scanning away from the text. outer is that row grown
    // further out while rows keep the hue, so outer is above inner for a top outline and below it
    // for a bottom one.
    std::int64_t inner = 0;
    std::int64_t outer = 0;
    WealthChartsHue hue = WealthChartsHue::other;
};

// Grows an outline away from the text (step −1 upward, +1 downward) while its rows keep the hue.
std::int64_t grown(const PixelFrame& frame, std::int64_t inner, std::int64_t step, PixelFrame::Span span,
                   WealthChartsHue hue) {
    // Stops at the frame's edge or at the first row whose border hue differs or is absent.
    std::int64_t outer = inner;
    while (outer + step >= 0 && outer + step < frame.height && borderHue(frame, outer + step, span) == hue) outer += step;
    return outer;
}

std::optional<WealthChartsHue> hueClass(const PixelFrame::RGB& rgb, double minimumValue, double minimumSaturation) {
    // Saturation is (high − low) ÷ high. Black, too dark or too grey pixels get no class at all,
    // which is not the same as other, a saturated colour outside the named bands. Red is tested
    // first and wraps around the hue circle (at most its ceiling or at least its floor). Cool
    // covers the band between green and blue and the band just past blue.
    const double high = std::max({rgb.red, rgb.green, rgb.blue});
    const double low = std::min({rgb.red, rgb.green, rgb.blue});
    if (!(high > 0) || high < minimumValue || (high - low) / high < minimumSaturation) return std::nullopt;
    const double h = rgb.hue();
    if (h <= P::redHueCeiling || h >= P::redHueFloor) return WealthChartsHue::red;
    if (h >= P::blueHueLow && h <= P::blueHueHigh) return WealthChartsHue::blue;
    if (h >= P::greenHueLow && h <= P::greenHueHigh) return WealthChartsHue::green;
    if ((h >= P::greenHueHigh && h <= P::blueHueLow) || (h >= P::blueHueHigh && h <= P::coolHueHigh)) {
        return WealthChartsHue::cool;
    }
    return WealthChartsHue::other;
}

// Where the outline itself runs in `row` under the text's span: a text read wider than its box
// (a candle beside it read as letters) must not widen the box past its own outline.
PixelFrame::Span outlineCore(const PixelFrame& frame, std::int64_t row, PixelFrame::Span span, WealthChartsHue hue) {
    const std::optional<HueRun> run = longestRun(frame, row, span);
    return run && run->hue == hue && length(run->run) >= 2 ? run->run : span;
}

}  // namespace

// hueOf and solidHueOf share one classification and differ only in their value and saturation
// floors. Borders, runs, extents and lines use hueOf; interior and side shares use solidHueOf.
std::optional<WealthChartsHue> hueOf(const PixelFrame::RGB& rgb) {
    return hueClass(rgb, P::minimumValue, P::minimumSaturation);
}

std::optional<WealthChartsHue> solidHueOf(const PixelFrame::RGB& rgb) {
    return hueClass(rgb, P::solidMinimumValue, P::solidMinimumSaturation);
}

std::optional<WealthChartsHue> borderHue(const PixelFrame& frame, std::int64_t row, PixelFrame::Span span) {
    // Pixels outside the frame are clipped, not counted. Pixels with no hue still count in the
    // denominator, so the winning hue must cover borderCoverage of the whole clipped span, not
    // just its coloured part.
    if (row < 0 || row >= frame.height || span.upper <= span.lower) return std::nullopt;
    // One counter per hue, indexed by the enum's integer value.
    std::array<std::int64_t, 5> counts{};
    std::int64_t pixels = 0;
    for (std::int64_t x = std::max<std::int64_t>(0, span.lower); x < std::min(span.upper, frame.width); ++x) {
        ++pixels;
        if (const auto hue = hueAt(frame, x, row)) ++counts[static_cast<std::size_t>(*hue)];
    }
    if (pixels == 0) return std::nullopt;
    // On a tie the hue listed first wins.
    const auto most = std::max_element(counts.begin(), counts.end());
    if (static_cast<double>(*most) / static_cast<double>(pixels) < P::borderCoverage) return std::nullopt;
    return static_cast<WealthChartsHue>(most - counts.begin());
}

// A run tolerates up to two uncoloured pixels; a third in a row closes it just after its last
// pixel of the hue. A pixel of another hue closes the open run at once and opens a new one.
// Example: blue, blue, none, none, blue, then three nones gives the run [0, 5). A run still open
// at the window's end is closed at window.upper, and ties keep the earlier run.
std::optional<HueRun> longestRun(const PixelFrame& frame, std::int64_t row, PixelFrame::Span window) {
    std::optional<HueRun> best;
    std::optional<HueRun> open;
    std::int64_t lastOfHue = 0;
    std::int64_t gap = 0;
    const auto close = [&](std::int64_t end) {
        open->run.upper = end;
        if (!best || length(open->run) > length(best->run)) best = open;
        open.reset();
    };
    for (std::int64_t x = window.lower; x < window.upper; ++x) {
        const std::optional<WealthChartsHue> hue = hueAt(frame, x, row);
        if (open && hue == open->hue) {
            lastOfHue = x;
            gap = 0;
        } else if (open && !hue) {
            if (++gap > 2) close(lastOfHue + 1);
        } else if (hue) {
            if (open) close(lastOfHue + 1);
            open = HueRun{{x, x + 1}, *hue};
            lastOfHue = x;
            gap = 0;
        }
    }
    if (open) close(window.upper);
    return best;
}

// Any solid hue counts, other included, so every clearly coloured pixel weighs against an outlined
// box's interior.
double saturatedShare(const PixelFrame& frame, const std::vector<std::int64_t>& rows, PixelFrame::Span span) {
    return shareOf(frame, rows, span, [](std::optional<WealthChartsHue> pixel) { return pixel.has_value(); });
}

// Moves outward from the span one column at a time, and a column is a hit when any row in
// [firstRow, lastRow] has the hue. Three misses in a row stop the walk, so gaps of up to two
// columns are bridged, and each side ends at its last hit. With no hit, the span itself is
// returned.
PixelFrame::Span horizontalExtent(const PixelFrame& frame, std::int64_t firstRow, std::int64_t lastRow,
                                  PixelFrame::Span span, WealthChartsHue hue) {
    const auto isBorder = [&](std::int64_t x) {
        for (std::int64_t y = std::max<std::int64_t>(0, firstRow); y <= std::min(lastRow, frame.height - 1); ++y) {
            if (hueAt(frame, x, y) == hue) return true;
        }
        return false;
    };
    PixelFrame::Span extent = span;
    int misses = 0;
    for (std::int64_t x = span.lower - 1; x >= 0 && misses < 3; --x) {
        if (isBorder(x)) {
            extent.lower = x;
            misses = 0;
        } else {
            ++misses;
        }
    }
    misses = 0;
    for (std::int64_t x = span.upper; x < frame.width && misses < 3; ++x) {
        if (isBorder(x)) {
            extent.upper = x + 1;
            misses = 0;
        } else {
            ++misses;
        }
    }
    return extent;
}

double lineCoverage(const PixelFrame& frame, const PixelRect& box, WealthChartsHue hue, std::int64_t glyph) {
    // Looks for a line of the box's hue leaving either side at the box's middle. It scans rows
    // within 45 % of a glyph above and below the middle, and columns from one glyph past the box
    // edge out to 40 % of the frame width. A glyph of 10 gives a 9-row band. The better side's
    // covered fraction is returned, and a side shorter than 8 columns counts as 0.
    const std::int64_t halfBand = std::max<std::int64_t>(1, 45 * glyph / 100);
    const std::int64_t middle = (box.minY + box.maxY) / 2;
    const std::int64_t top = std::max<std::int64_t>(0, middle - halfBand);
    const std::int64_t bottom = std::min(middle + halfBand, frame.height - 1);
    const std::int64_t reach = 40 * frame.width / 100;
    const auto inked = [&](std::int64_t x) {
        for (std::int64_t y = top; y <= bottom; ++y) {
            if (hueAt(frame, x, y) == hue) return true;
        }
        return false;
    };
    // A column also counts when the next one is inked: a dotted line (every other column) is as
    // much a line as a dashed one.
    const auto coverage = [&](std::int64_t from, std::int64_t to) {
        if (to - from < 8) return 0.0;
        std::int64_t covered = 0;
        bool next = inked(from);
        for (std::int64_t x = from; x < to; ++x) {
            const bool here = next;
            next = x + 1 < to && inked(x + 1);
            if (here || next) ++covered;
        }
        return static_cast<double>(covered) / static_cast<double>(to - from);
    };
    const double right = coverage(box.maxX + glyph, std::min(box.maxX + reach, frame.width));
    const double left = coverage(std::max<std::int64_t>(0, box.minX - reach), box.minX - glyph);
    return std::max(right, left);
}

WealthChartsBoxProbe probeOutlinedBox(const PixelFrame& frame, const ChartNormalizedRect& textRect) {
    const WealthChartsBoxProbe none;
    const PixelRect text = frame.pixelBounds(textRect);
    if (text.width() <= 1 || text.height() <= 1) return none;
    // The text's height stands for the glyph size, and a 2-pixel-tall text is raised to 3.
    const std::int64_t glyph = text.height() == 2 ? 3 : text.height();
    const std::int64_t tenth = text.width() / 10;
    // The outline is judged under the middle 80 % of the text's width, at least 2 pixels wide. A
    // text 50 pixels wide at x 100 gives [105, 145).
    PixelFrame::Span span{text.minX + tenth, std::max(text.minX + tenth + 2, text.maxX - tenth)};
    if (span.upper > frame.width) return none;
    // Searches start a third of a glyph inside the text, so an outline lying within the recognised
    // rectangle is still found, and reach 1.3 glyphs outside it. A glyph of 10 starts 3 rows in
    // and looks up to 13 rows out.
    const std::int64_t inside = glyph < 3 ? 1 : glyph / 3;
    const std::int64_t reach = std::max<std::int64_t>(2, std::llround(1.3 * static_cast<double>(glyph)));
    const std::int64_t topLimit = std::max<std::int64_t>(0, text.minY - reach);
    const std::int64_t bottomStart = text.maxY - 1 - inside;
    const std::int64_t bottomLimit = std::min(text.maxY - 1 + reach, frame.height - 1);

    // Direct search: rows most of whose pixels carry one hue, above and below the text.
    Outline top;
    Outline bottom;
    // Scans upward from inside the text and takes the first row with a dominant hue. The bottom is
    // sought only once a top was found.
    for (std::int64_t y = text.minY + inside; y >= topLimit && !top.found; --y) {
        if (const auto hue = borderHue(frame, y, span)) top = Outline{true, y, grown(frame, y, -1, span, *hue), *hue};
    }
    for (std::int64_t y = bottomStart; top.found && y <= bottomLimit && !bottom.found; ++y) {
        if (const auto hue = borderHue(frame, y, span)) bottom = Outline{true, y, grown(frame, y, 1, span, *hue), *hue};
    }

    // Fallback: a long run of one hue above the text and a matching one below it.
    if (!top.found || !bottom.found) {
        // Both outlines are searched afresh, so a direct top without a bottom is discarded.
        top = {};
        bottom = {};
        const PixelFrame::Span window{std::max<std::int64_t>(0, text.minX - glyph), std::min(text.maxX + glyph, frame.width)};
        // A run must be at least three glyphs and 12 pixels long. It is sought in a window one
        // glyph wider than the text on each side.
        const std::int64_t minimumRun = std::max<std::int64_t>(12, 3 * glyph);
        HueRun topRun;
        for (std::int64_t y = text.minY + inside; y >= topLimit && !top.found; --y) {
            const auto run = longestRun(frame, y, window);
            if (run && length(run->run) >= minimumRun) {
                top = Outline{true, y, y, run->hue};
                topRun = *run;
            }
        }
        if (!top.found) return none;
        for (std::int64_t y = bottomStart; y <= bottomLimit && !bottom.found; ++y) {
            const auto run = longestRun(frame, y, window);
            // The bottom run must share the top's hue and cover at least 80 % of the top run's
            // columns.
            if (run && run->hue == top.hue &&
                static_cast<double>(overlap(run->run, topRun.run)) >= 0.8 * static_cast<double>(length(topRun.run))) {
                bottom = Outline{true, y, y, run->hue};
            }
        }
        if (!bottom.found) return none;
        // A text read together with a neighbour reaches past its box: the box is judged where its
        // outline runs under the text.
        const PixelFrame::Span shared{std::max(span.lower, topRun.run.lower), std::min(span.upper, topRun.run.upper)};
        if (length(shared) >= minimumRun / 2) span = shared;
        // Outer rows are grown over the top run's columns, where the outline is known to run.
        top.outer = grown(frame, top.inner, -1, topRun.run, top.hue);
        bottom.outer = grown(frame, bottom.inner, 1, topRun.run, top.hue);
    }

    // Outer rows bound the box inclusively. Glyphs up to 9 pixels need at least 6 rows; from 10
    // pixels on, the box needs at least 60 % of a glyph in integer steps. No box may be taller
    // than four glyphs. A glyph of 10 allows 6 to 40 rows, and a glyph of 20 allows 12 to 80.
    const std::int64_t boxHeight = bottom.outer - top.outer + 1;
    const bool tallEnough = 6 * glyph < 59 ? boxHeight > 5 : boxHeight >= 6 * glyph / 10;
    if (!tallEnough || boxHeight > 4 * glyph) return none;
    // Outlines of two different hues give no single role, so the result is marked ambiguous with
    // hue other.
    if (top.hue != bottom.hue) {
        WealthChartsBoxProbe ambiguous;
        ambiguous.role = ChartVisualRole{ChartVisualKind::boxAmbiguous};
        ambiguous.hue = WealthChartsHue::other;
        return ambiguous;
    }
    const WealthChartsHue hue = top.hue;

    // The box is outlined, not filled: its interior is nearly free of colour, all across it.
    const std::vector<std::int64_t> sample = interiorSampleRows(top.inner + 2, bottom.inner - 1, boxHeight, text);
    if (saturatedShare(frame, sample, span) > P::interiorMaximumSaturatedShare) return none;
    // The extent is walked from where the outline really runs in the top's inner row, using only
    // the top outline's rows.
    const PixelFrame::Span extent =
        horizontalExtent(frame, top.outer, top.inner, outlineCore(frame, top.inner, span, hue), hue);
    if (length(span) < 5 && length(extent) < 4) return none;
    // Checked again across the whole extent, two pixels in from each side, since the first check
    // covered only the text's span.
    if (saturatedShare(frame, sample, {extent.lower + 2, std::max(extent.lower + 3, extent.upper - 2)}) >
        P::interiorMaximumSaturatedShare) {
        return none;
    }

    // An outline that is part of a larger area of its own colour is no box. Only the outline's hue
    // counts: a candle body of another colour can stand right against a box.
    std::vector<std::int64_t> innerRows;
    for (std::int64_t y = top.outer + 2; y < bottom.outer - 1; ++y) innerRows.push_back(y);
    // Side strips are 3 pixels wide, or half a glyph from glyph 7 on, and leave one column clear
    // of each side. They cover the rows between the outlines. If more than half of a strip is in
    // the outline's hue, the outline borders a filled area of that colour.
    const std::int64_t strip = glyph < 7 ? 3 : glyph / 2;
    for (const PixelFrame::Span side :
         {PixelFrame::Span{std::max<std::int64_t>(0, extent.lower - strip), std::max<std::int64_t>(0, extent.lower - 1)},
          PixelFrame::Span{std::min(extent.upper + 1, frame.width), std::min(extent.upper + strip, frame.width)}}) {
        if (length(side) >= 2 && shareOfHue(frame, innerRows, side, hue) > 0.5) return none;
    }

    WealthChartsBoxProbe probe;
    probe.hue = hue;
    // Bounds are half-open: the extent's columns and every row from the top's outer row through
    // the bottom's outer row.
    probe.bounds = PixelRect{extent.lower, top.outer, extent.upper, bottom.outer + 1};
    probe.lineCoverage = lineCoverage(frame, *probe.bounds, hue, glyph);
    // The role's flag is set when the line coverage reaches the threshold.
    probe.role = ChartVisualRole{roleOf(hue), !(probe.lineCoverage < P::lineCoverageThreshold)};
    return probe;
}

// Finds a box again near a remembered rectangle. Rows within 14 box heights of its middle whose
// border hue, over the middle half of its width, is blue or cool are grouped into runs. Each pair
// of neighbouring runs of one hue is tried as a top and bottom outline. A candidate must be 0.6 to
// 1.6 remembered heights tall (20 gives 12 to 32 rows), have an uncoloured interior and carry a
// line. The candidate whose centre is nearest the old middle wins, the earlier one on a tie.
std::optional<RelocatedBox> relocateBox(const PixelFrame& frame, const ChartNormalizedRect& rect) {
    const PixelRect remembered = frame.pixelBounds(rect);
    if (remembered.width() <= 3 || remembered.height() <= 3) return std::nullopt;
    const std::int64_t quarter = remembered.width() / 4;
    const PixelFrame::Span span{remembered.minX + quarter, remembered.maxX - quarter};
    if (length(span) <= 1) return std::nullopt;
    const std::int64_t h = remembered.height();
    const std::int64_t middle = (remembered.minY + remembered.maxY) / 2;

    // Runs of rows whose border hue over the span is the position's colour.
    struct RowRun {
        std::int64_t first = 0;
        std::int64_t last = 0;
        WealthChartsHue hue = WealthChartsHue::blue;
    };
    std::vector<RowRun> runs;
    for (std::int64_t y = std::max<std::int64_t>(0, middle - 14 * h); y <= std::min(middle + 14 * h, frame.height - 1); ++y) {
        const std::optional<WealthChartsHue> hue = borderHue(frame, y, span);
        if (hue != WealthChartsHue::blue && hue != WealthChartsHue::cool) continue;
        // A run continues only on the very next row with the same hue, so a change from blue to
        // cool starts a new run.
        if (!runs.empty() && runs.back().last == y - 1 && runs.back().hue == *hue) {
            runs.back().last = y;
        } else {
            runs.push_back({y, y, *hue});
        }
    }
    if (runs.size() < 2) return std::nullopt;

    // The glyph size is 60 % of the remembered height, at least 3: height 20 gives 12, and height
    // 4 gives 3.
    const std::int64_t glyph = 6 * h < 29 ? 3 : 6 * h / 10;
    std::optional<RelocatedBox> best;
    std::int64_t bestDistance = 0;
    // Only neighbouring runs are paired, so a middle run can be the bottom of one candidate and
    // the top of the next.
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        const RowRun& a = runs[i];
        const RowRun& b = runs[i + 1];
        if (a.hue != b.hue) continue;
        const std::int64_t boxHeight = b.last - a.first + 1;
        if (static_cast<double>(boxHeight) < 0.6 * static_cast<double>(h) ||
            static_cast<double>(boxHeight) > 1.6 * static_cast<double>(h)) {
            continue;
        }
        const std::vector<std::int64_t> sample =
            interiorSampleRows(a.last + 2, b.first - 1, boxHeight <= 4 ? 1 : boxHeight / 5);
        if (saturatedShare(frame, sample, span) > P::interiorMaximumSaturatedShare) continue;
        const PixelFrame::Span extent = horizontalExtent(frame, a.first, a.last, span, a.hue);
        const PixelRect bounds{extent.lower, a.first, extent.upper, b.last + 1};
        const double coverage = lineCoverage(frame, bounds, a.hue, glyph);
        // A candidate whose line coverage stays below the threshold is not taken.
        if (coverage < P::lineCoverageThreshold) continue;
        const std::int64_t distance = std::abs((a.first + b.last + 1) / 2 - middle);
        if (!best || distance < bestDistance) {
            best = RelocatedBox{bounds, coverage};
            bestDistance = distance;
        }
    }
    return best;
}

// Cuts out a box's interior, pads it and enlarges it so that its height approaches
// targetTextHeight. The returned origin is the padded rectangle in frame pixels, and both scale
// factors are equal. A point in the magnified image therefore maps back to the frame by dividing
// by the scale and adding the origin.
std::optional<PixelFrame::LabelCrop> boxInteriorCrop(const PixelFrame& frame, const PixelRect& box,
                                                     double targetTextHeight, const GreyImageScaler& scaler) {
    if (!std::isfinite(targetTextHeight)) return std::nullopt;
    // The inset is 2 pixels for box heights below 16 and an eighth of the height otherwise, so a
    // height of 40 gives 5.
    const std::int64_t inset = box.height() < 16 ? 2 : box.height() / 8;
    const PixelRect interior{std::max<std::int64_t>(0, box.minX + inset), std::max<std::int64_t>(0, box.minY + inset),
                             std::min(frame.width, box.maxX - inset), std::min(frame.height, box.maxY - inset)};
    if (interior.width() <= 7 || interior.height() <= 3) return std::nullopt;

    const GreyImage inside = frame.greyCrop(interior);
    std::vector<std::uint8_t> levels = inside.pixels;
    // The median grey level fills the padding. When more than half of the interior shares one
    // level, the padding matches that level exactly.
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    const std::uint8_t background = levels[levels.size() / 2];  // the upper median

    // Padding is 2 pixels for interiors under 6 rows, otherwise a third of the interior height, on
    // all four sides.
    const std::int64_t padding = interior.height() < 6 ? 2 : interior.height() / 3;
    GreyImage canvas;
    canvas.width = interior.width() + 2 * padding;
    canvas.height = interior.height() + 2 * padding;
    canvas.pixels.assign(static_cast<std::size_t>(canvas.width * canvas.height), background);
    // Each interior row is copied into the canvas, offset by the padding in both directions.
    for (std::int64_t y = 0; y < inside.height; ++y) {
        std::copy_n(inside.pixels.begin() + y * inside.width, inside.width,
                    canvas.pixels.begin() + (y + padding) * canvas.width + padding);
    }

    // The crop is never shrunk, because the scale is at least 1. Example: a 60×10 interior with
    // target 40 gets padding 3, a 66×16 canvas and scale 4, giving 264×64.
    const double scale = std::max(targetTextHeight / static_cast<double>(interior.height()), 1.0);
    const double scaledWidth = std::round(scale * static_cast<double>(canvas.width));
    const double scaledHeight = std::round(scale * static_cast<double>(canvas.height));
    // Results narrower than 16 or lower than 12 pixels, or larger than 6000 on either side, are
    // refused.
    if (scaledWidth < 16 || scaledHeight < 12 || scaledWidth > 6000 || scaledHeight > 6000) return std::nullopt;
    auto magnified =
        scaler.scaled(canvas, static_cast<std::int64_t>(scaledWidth), static_cast<std::int64_t>(scaledHeight));
    // If the scaler fails, there is no crop.
    if (!magnified) return std::nullopt;
    const PixelRect origin{interior.minX - padding, interior.minY - padding, interior.maxX + padding,
                           interior.maxY + padding};
    return PixelFrame::LabelCrop{std::move(*magnified), origin, scale, scale};
}

}  // namespace halvex::wealthcharts
