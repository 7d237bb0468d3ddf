#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/chart/pixels/GreyImageScaler.h"
#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartVisualRole.h"
#include "core/media/PixelRect.h"

namespace halvex::wealthcharts {

// The colours WealthCharts draws its outlined boxes in: blue (the position; blue-green and violet
// tones count with it as `cool`), green (a limit order), red (a stop order).
enum class WealthChartsHue { blue, green, red, cool, other };

// What sets a pixel, a border row and an outlined box apart on WealthCharts.
namespace WealthChartsPalette {
// A thin outline or line: drawn two rows high and halved into one row of a reduced frame it keeps
// half its colour, which leaves the palette a saturation of about a third on a light background
// and a value of about 0.36 on a dark one.
inline constexpr double minimumSaturation = 0.28;
inline constexpr double minimumValue = 0.3;
// A filled area (a box's fill, a candle body beside it) is drawn in full colour; the grey theme's
// pale candles stay below this.
inline constexpr double solidMinimumSaturation = 0.35;
inline constexpr double solidMinimumValue = 0.45;
inline constexpr double blueHueLow = 195;
inline constexpr double blueHueHigh = 250;
inline constexpr double greenHueLow = 95;
inline constexpr double greenHueHigh = 170;
inline constexpr double redHueCeiling = 18;
inline constexpr double redHueFloor = 340;
inline constexpr double coolHueHigh = 300;  // violet up to here; blue-green from the green ceiling
inline constexpr double borderCoverage = 0.55;
inline constexpr double interiorMaximumSaturatedShare = 0.1;
inline constexpr double lineCoverageThreshold = 0.3;
// The platform's last-price tag is not read as a source of side.
inline constexpr bool lastPriceTagReadable = false;
}  // namespace WealthChartsPalette

// The outlined box around a recognised text: its role (below), the outline's hue, the box with
// its outline, and how much of the dashed line beside it is drawn.
struct WealthChartsBoxProbe {
    ChartVisualRole role{ChartVisualKind::noBox};
    std::optional<WealthChartsHue> hue;
    std::optional<PixelRect> bounds;
    double lineCoverage = 0;

    bool operator==(const WealthChartsBoxProbe&) const = default;
};

// The hue class of a coloured pixel of an outline or line; absent for a dark or washed-out one.
std::optional<WealthChartsHue> hueOf(const PixelFrame::RGB& rgb);
// The same for a pixel of a filled area, which must carry full colour.
std::optional<WealthChartsHue> solidHueOf(const PixelFrame::RGB& rgb);
// The hue most of the row's pixels over columns [span.lower, span.upper) carry, when it is at least
// borderCoverage of them (uncoloured pixels count).
std::optional<WealthChartsHue> borderHue(const PixelFrame& frame, std::int64_t row, PixelFrame::Span span);
// The longest stretch of one hue in a row over `window`, two uncoloured pixels tolerated inside.
struct HueRun {
    PixelFrame::Span run;
    WealthChartsHue hue = WealthChartsHue::other;

    bool operator==(const HueRun&) const = default;
};
std::optional<HueRun> longestRun(const PixelFrame& frame, std::int64_t row, PixelFrame::Span window);
// The share of fully coloured pixels (solidHueOf) over the rows and columns inside the frame; 0 for
// none.
double saturatedShare(const PixelFrame& frame, const std::vector<std::int64_t>& rows, PixelFrame::Span span);
// The columns an outline of `hue` in rows [firstRow, lastRow] spans, grown out of `span` past
// gaps of up to two columns.
PixelFrame::Span horizontalExtent(const PixelFrame& frame, std::int64_t firstRow, std::int64_t lastRow,
                                  PixelFrame::Span span, WealthChartsHue hue);
// How much of the 40 % of the frame width beside the box (the better side) holds a line of `hue`
// near the box's middle row, one-column gaps closed (so dotted lines count whole); a side
// narrower than 8 columns counts 0.
double lineCoverage(const PixelFrame& frame, const PixelRect& box, WealthChartsHue hue, std::int64_t glyph);

// The outlined box around the text at `textRect` (normalised, origin bottom left), its colour and
// its line; "wc-no-box" when the text sits in none (or in a filled one, or in a wider coloured area).
WealthChartsBoxProbe probeOutlinedBox(const PixelFrame& frame, const ChartNormalizedRect& textRect);

// The remembered position box found again near `rect`: the blue (or cool) outline pair of about the
// box's height, hollow, with its dashed line, nearest the remembered middle row.
struct RelocatedBox {
    PixelRect bounds;
    double lineCoverage = 0;

    bool operator==(const RelocatedBox&) const = default;
};
std::optional<RelocatedBox> relocateBox(const PixelFrame& frame, const ChartNormalizedRect& rect);

// The inside of a box, without its outline, on a margin of its own background and magnified so its
// text is about `targetTextHeight` rows high, for a clean reread. The origin is the padded
// rectangle in the frame (it may reach past the frame's edges).
std::optional<PixelFrame::LabelCrop> boxInteriorCrop(const PixelFrame& frame, const PixelRect& box,
                                                     double targetTextHeight, const GreyImageScaler& scaler);

}  // namespace halvex::wealthcharts
