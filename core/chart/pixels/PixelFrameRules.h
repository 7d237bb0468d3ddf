#pragma once

#include <array>
#include <cstdint>

#include "core/chart/pixels/PixelFrame.h"

namespace halvex {

// What the pixel analyses of PixelFrame go by. Colours are judged by hue, value and saturation,
// never by exact RGB, so themes and colour profiles may shift them. Sizes are relative to what the
// frame shows: the recognised text's height (`g`, at least `minimumTextHeight`), its width, the
// badge's height or the frame's width; the few pixel floors keep tiny texts measurable.
namespace PixelFramePalette {

// A closed band of hues in degrees; `from` > `to` wraps through 0°.
struct HueBand {
    PixelFrame::ColorClass klass;
    double from;
    double to;

    constexpr bool contains(double hue) const {
        return from <= to ? hue >= from && hue <= to : hue >= from || hue <= to;
    }
};

// Both platforms draw a long position's badge blue (#2962ff, #3b82f6, #2196f3), a short one red
// (#f23645, #ef4444) and orders and protective levels orange (#ff9800, #f7a21b). Every other hue
// (profit green, drawing purple) is `other`, and so is the half degree between red and orange.
inline constexpr std::array<HueBand, 3> hueBands{{
    {PixelFrame::ColorClass::red, 340, 18},
    {PixelFrame::ColorClass::blue, 185, 255},
    {PixelFrame::ColorClass::orange, 19, 70},
}};

// Below these a pixel has no colour class: dim or greyish pixels are text, chrome or background.
inline constexpr double colouredMinimumValue = 0.28;
inline constexpr double colouredMinimumSaturation = 0.42;

// A position line is drawn in its badge's colour, thinner and often dimmed: a pixel belongs to it
// within this hue distance of the badge's mean colour, at a value of at least
// max(lineValueFloor, lineValueShareOfBadge × the badge's) and a saturation of at least
// max(lineSaturationFloor, lineSaturationShareOfBadge × the badge's).
inline constexpr double lineHueTolerance = 25.0;
inline constexpr double lineValueFloor = 0.25;
inline constexpr double lineValueShareOfBadge = 0.3;
inline constexpr double lineSaturationFloor = 0.2;
inline constexpr double lineSaturationShareOfBadge = 0.35;

// The badge's mean colour is sampled on a grid of at most this many columns and rows of it.
inline constexpr std::int64_t referenceGridSteps = 24;

}  // namespace PixelFramePalette

namespace PixelFrameSizes {

// A recognised text lower than this is measured as if it were this high.
inline constexpr std::int64_t minimumTextHeight = 3;
// The rows sampled for a badge: this share (in per cent) of the text height above and below the
// text's centre row.
inline constexpr std::int64_t bandHalfHeightPercentOfText = 45;
// A badge starts at most this many text heights left of its text.
inline constexpr std::int64_t badgeSearchLeftInTextHeights = 5;
// When the text box also holds the badge's digits, the search reaches this share (per cent) of
// the text's width into the box, and this further share when nothing was found.
inline constexpr std::int64_t quantityReachPercentOfTextWidth = 45;
inline constexpr std::int64_t widerQuantityReachPercentOfTextWidth = 85;
// Otherwise half a text height into the box; never less than these pixels.
inline constexpr std::int64_t minimumReachPixels = 2;
// A run of badge-coloured columns is at least half a text height wide, and three pixels.
inline constexpr std::int64_t minimumRunPixels = 3;
// Columns added to a run on either side while this share of the band's rows has its colour, for
// at most two text heights.
inline constexpr double badgeSpanMinimumShare = 0.3;
inline constexpr std::int64_t badgeSpanLimitInTextHeights = 2;
// A quantity badge is taller than its text and at least as wide as it is tall, so at least about as
// wide as the text is high; a candle body that crosses the text's band is usually narrower, and
// when it is as wide, it is usually far taller.
inline constexpr double badgeMinimumWidthInTextHeights = 0.8;
inline constexpr std::int64_t badgeMaximumHeightInTextHeights = 4;
// The rows around the centre left out when measuring a badge's width: an eighth of a text height
// each way, where the position line of the badge's colour runs.
inline constexpr std::int64_t lineRowsDivisorOfTextHeight = 8;

// A remembered badge is looked for again within radii counted in its height (at least this many
// pixels), and accepted at half to two and a half times that height.
inline constexpr std::int64_t minimumRememberedBadgeHeight = 4;
inline constexpr double relocatedMinimumHeightShare = 0.5;
inline constexpr double relocatedMaximumHeightShare = 2.5;

// The position line is sought left of its badge over this share (per cent) of the frame's width,
// at least this many pixels, at most this many badge heights (the line starts at its chart's left
// edge, which in a narrow chart of a multi-chart window is much nearer), and not at all over fewer
// than the minimum.
inline constexpr std::int64_t lineStretchPercentOfFrameWidth = 40;
inline constexpr std::int64_t lineStretchMinimumPixels = 40;
inline constexpr std::int64_t lineStretchInBadgeHeights = 6;
inline constexpr std::int64_t lineStretchShortest = 8;
// The rows searched for the line: a third of the badge height each way (at least one row). A
// colour as strong a third of a badge height above and below (at least three rows) is a filled
// area rather than a line unless the line's row covers more than this many times as much.
inline constexpr std::int64_t lineSearchDivisorOfBadgeHeight = 3;
inline constexpr std::int64_t filledAreaMinimumOffset = 3;
inline constexpr double lineOverFilledAreaRatio = 2;

}  // namespace PixelFrameSizes

}  // namespace halvex
