/*
 * Tests PixelFrame's colour classes, normalized-to-pixel geometry, column and row scanning
 * helpers, pane splitting, badge probing and relocation, and label cropping. Every picture is
 * drawn with PixelPainter, so each test knows its pixels exactly. Most scenes run in both RGBA and
 * BGRA channel order, so a channel swapped on either the write side or the read side shows up as a
 * wrong class. The badge scenes share one layout: a 25 × 24 badge centred on row 302, its position
 * line running in from the left edge, and text to its right. Probes, line coverage and relocation
 * can therefore all be checked against the same known bounds.
 */
#include "core/chart/pixels/PixelFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "core/chart/pixels/FakeGreyImageScaler.h"
#include "core/chart/pixels/PixelPainter.h"

namespace halvex {

// Readable class names in failure messages.
void PrintTo(PixelFrame::ColorClass klass, std::ostream* out) {
    // Indexed by the class's underlying integer, so the names must stay in the same order as the
    // enumerators.
    static const char* const names[] = {"none", "blue", "red", "orange", "other"};
    *out << names[static_cast<int>(klass)];
}

namespace {

using Bounds = PixelRect;
using ColorClass = PixelFrame::ColorClass;
using Order = PixelFrame::ChannelOrder;
using Color = PixelPainter::Color;

constexpr Color white = Color::hex(0xffffff);
constexpr Color darkGrey = Color::hex(0x434651);
constexpr Color lightGrey = Color::hex(0xe0e3eb);
constexpr Color textInk = Color::hex(0x131722);
constexpr Color longBlue = Color::hex(0x2962ff);
constexpr Color shortRed = Color::hex(0xf23645);
constexpr Color orderOrange = Color::hex(0xff9800);
constexpr Color purple = Color::hex(0x9c27b0);

PixelFrame::RGB fullySaturated(double hue) {
    // The colour of maximum value and saturation at `hue`.
    const double x = 1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0);
    // hue / 60 truncates to the sector index, and x rises and falls within each 60° sector. For
    // hue 200, hue / 60 is about 3.33, fmod gives 1.33 and x is about 0.67, so sector 3 gives {0,
    // 0.67, 1}, whose hue reads back as 200.
    switch (static_cast<int>(hue / 60.0)) {
        case 0: return {1, x, 0};
        case 1: return {x, 1, 0};
        case 2: return {0, 1, x};
        case 3: return {0, x, 1};
        case 4: return {x, 0, 1};
        default: return {1, 0, x};
    }
}

// Converts a pixel rectangle into the normalized rectangle that the probe and relocation calls
// take, so scenes can be written in pixels.
ChartNormalizedRect normalized(const PixelFrame& frame, const Bounds& bounds) { return frame.normalizedRect(bounds); }

// MARK: colour

TEST(PixelFrameColorTest, HueFollowsTheMaximumChannel) {
    // A grey has no spread between its channels, and its hue must come out as 0.
    EXPECT_DOUBLE_EQ((PixelFrame::RGB{0.5, 0.5, 0.5}.hue()), 0.0);
    EXPECT_NEAR((PixelFrame::RGB{1, 0, 0.5}.hue()), 330.0, 1e-9);  // red maximum, negative modulo wraps
    EXPECT_NEAR((PixelFrame::RGB{0, 1, 0}.hue()), 120.0, 1e-9);
    EXPECT_NEAR((PixelFrame::RGB{0, 0, 1}.hue()), 240.0, 1e-9);
    // Round trip through the helper for a hue whose sector has blue as its maximum channel.
    EXPECT_NEAR(fullySaturated(200).hue(), 200.0, 1e-9);
}

// Each case pins one colour to its expected class: badge blues and reds, order-chip oranges,
// greens and purples that carry colour but no role, and dark, grey or white pixels that carry no
// class.
TEST(PixelFrameColorTest, ThePlatformsPaletteColoursFallInTheirClasses) {
    const struct {
        const char* what;
        Color colour;
        ColorClass expected;
    } cases[] = {
        {"TradingView long badge", longBlue, ColorClass::blue},
        {"WealthCharts long", Color::hex(0x3b82f6), ColorClass::blue},
        {"a lighter long blue", Color::hex(0x2196f3), ColorClass::blue},
        {"a deeper long blue", Color::hex(0x2f6fed), ColorClass::blue},
        {"TradingView short badge", shortRed, ColorClass::red},
        {"WealthCharts short", Color::hex(0xef4444), ColorClass::red},
        {"a darker short red", Color::hex(0xdc2626), ColorClass::red},
        {"a pinker short red", Color::hex(0xf7525f), ColorClass::red},
        {"TradingView order", orderOrange, ColorClass::orange},
        {"WealthCharts order", Color::hex(0xf7a21b), ColorClass::orange},
        {"profit green", Color::hex(0x089981), ColorClass::other},
        {"a bright green", Color::hex(0x22c55e), ColorClass::other},
        {"a drawing's purple", purple, ColorClass::other},
        {"text ink", textInk, ColorClass::none},
        {"a dark theme's grid", darkGrey, ColorClass::none},
        {"a light theme's grid", lightGrey, ColorClass::none},
        {"white", white, ColorClass::none},
    };
    for (const auto& c : cases) {
        // A one-pixel frame makes classAt read exactly the painted colour, so the byte decoding is
        // covered as well as the classification.
        const PixelFrame frame = PixelPainter::blankFrame(1, 1, c.colour);
        EXPECT_EQ(frame.classAt(0, 0), c.expected) << c.what;
    }
}

TEST(PixelFrameColorTest, EachClassIsOneBandOfHuesWithRedAcrossZero) {
    // Walking round the hue circle in steps of 5° meets red, orange and blue once each, in that
    // order, orange right after red and other hues elsewhere between them; red spans 0°.
    std::vector<ColorClass> bands;
    // Starting at 2.5 and stepping by 5 keeps all 72 samples off the 60° sector boundaries and off
    // 0° and 360° themselves.
    for (double hue = 2.5; hue < 360; hue += 5) {
        const ColorClass klass = PixelFrame::classify(fullySaturated(hue));
        // Only a change of class starts a new band, so the vector records the order of the bands,
        // not their widths. Red coming first and last shows that its band wraps across 0°.
        if (bands.empty() || bands.back() != klass) bands.push_back(klass);
    }
    EXPECT_EQ(bands, (std::vector<ColorClass>{ColorClass::red, ColorClass::orange, ColorClass::other,
                                              ColorClass::blue, ColorClass::other, ColorClass::red}));
}

TEST(PixelFrameColorTest, DarkOrGreyishPixelsHaveNoClass) {
    const PixelFrame::RGB red{242 / 255.0, 54 / 255.0, 69 / 255.0};  // the short badge
    // Scaling every channel keeps hue and saturation but lowers the value, like an overlay
    // darkening the badge.
    const auto dimmed = [&](double share) { return PixelFrame::RGB{red.red * share, red.green * share, red.blue * share}; };
    // Mixing each channel toward 1 keeps the hue but lowers saturation: at 0.3 the green channel
    // rises from about 0.21 to about 0.45.
    const auto washed = [&](double whiteShare) {
        return PixelFrame::RGB{red.red + (1 - red.red) * whiteShare, red.green + (1 - red.green) * whiteShare,
                               red.blue + (1 - red.blue) * whiteShare};
    };
    // The cut-offs lie between the tested shares, 0.25 and 0.5 for dimming and 0.3 and 0.7 for
    // washing, and are not pinned any further.
    EXPECT_EQ(PixelFrame::classify(dimmed(0.5)), ColorClass::red);    // a badge behind a dimming overlay
    EXPECT_EQ(PixelFrame::classify(dimmed(0.25)), ColorClass::none);  // as dark as a dark theme's chrome
    EXPECT_EQ(PixelFrame::classify(washed(0.3)), ColorClass::red);
    EXPECT_EQ(PixelFrame::classify(washed(0.7)), ColorClass::none);   // a pale fill, not a badge
    EXPECT_EQ(PixelFrame::classify({0, 0, 0}), ColorClass::none);
}

TEST(PixelFrameColorTest, ReadsHonourChannelOrderAndByteCount) {
    // Both channel orders must give the same readings, which checks that the painter's swap on
    // write and the frame's swap on read agree.
    for (const Order order : {Order::rgba, Order::bgra}) {
        PixelFrame frame = PixelPainter::blankFrame(4, 3, longBlue, order);
        const auto rgb = frame.color(3, 2);
        ASSERT_TRUE(rgb);
        // longBlue's red byte scaled to 0..1, read from the last pixel of the last row.
        EXPECT_DOUBLE_EQ(rgb->red, 0x29 / 255.0);
        EXPECT_DOUBLE_EQ(rgb->blue, 1.0);
        EXPECT_EQ(frame.classAt(0, 0), ColorClass::blue);
        // Reads past the width or above row 0 give no colour.
        EXPECT_FALSE(frame.color(4, 0));
        EXPECT_FALSE(frame.color(0, -1));
        // Keeps 18 bytes: the 16 of the first row plus two of the second. Pixel (3, 0) still
        // reads, pixel (0, 1) does not, and the unreadable pixel classifies as none.
        frame = PixelPainter::truncated(frame, 4 * 4 + 2);  // the second row's first pixel lacks its third byte
        EXPECT_TRUE(frame.color(3, 0));
        EXPECT_FALSE(frame.color(0, 1));
        EXPECT_EQ(frame.classAt(0, 1), ColorClass::none);
    }
}

// MARK: geometry

TEST(PixelFrameGeometryTest, PixelBoundsAtTheUnitSquareEdges) {
    const PixelFrame frame = PixelPainter::blankFrame(200, 100, white);
    // Normalized y grows upward while pixel rows grow downward, and bounds are rounded outward,
    // then clipped. In the 200 × 100 frame, 'touching the right edge' has y 0.25 and height 0.25,
    // so its rows run from (1 − 0.5) × 100 = 50 to (1 − 0.25) × 100 = 75. 'Thinner than a pixel'
    // spans columns 100.24..100.44 and rows 49.78..49.88, which widen to one whole pixel, {100,
    // 49, 101, 50}.
    const struct {
        const char* name;
        ChartNormalizedRect rect;
        Bounds expected;
    } cases[] = {
        {"entirely outside", {1.2, 0.2, 0.3, 0.3}, {0, 0, 0, 0}},
        {"below the square", {0.2, -0.5, 0.3, 0.4}, {0, 0, 0, 0}},
        {"zero width", {0.5, 0.5, 0, 0.2}, {0, 0, 0, 0}},
        {"not finite", {NAN, 0.5, 0.1, 0.1}, {0, 0, 0, 0}},
        {"the whole square", {0, 0, 1, 1}, {0, 0, 200, 100}},
        {"touching the right edge", {0.875, 0.25, 0.125, 0.25}, {175, 50, 200, 75}},
        {"sliver at the right edge", {0.9999, 0.5, 0.0001, 0.0625}, {199, 43, 200, 50}},
        {"over the top left corner", {-0.5, 0.5, 1, 1}, {0, 0, 100, 50}},
        {"thinner than a pixel", {0.5012, 0.5012, 0.001, 0.001}, {100, 49, 101, 50}},
    };
    // Rectangles that are empty, not finite or wholly outside the unit square all give zero bounds
    // rather than a clipped sliver.
    for (const auto& c : cases) EXPECT_EQ(frame.pixelBounds(c.rect), c.expected) << c.name;
}

TEST(PixelFrameGeometryTest, NormalizedRectInvertsPixelBounds) {
    const PixelFrame frame = PixelPainter::blankFrame(256, 128, white);
    // On 256 × 128, x is 32 / 256 = 0.125 and width 64 / 256 = 0.25. y measures from the bottom, 1
    // − 48 / 128 = 0.625, with height 32 / 128 = 0.25.
    const ChartNormalizedRect rect = frame.normalizedRect({32, 16, 96, 48});
    EXPECT_EQ(rect, (ChartNormalizedRect{0.125, 0.625, 0.25, 0.25}));
    // These exact binary fractions make the round trip back to pixels exact.
    EXPECT_EQ(frame.pixelBounds(rect), (Bounds{32, 16, 96, 48}));
    EXPECT_EQ(frame.normalizedRect({30, 10, 20, 5}).width, 0.0);  // inverted bounds never give negative sizes

    // A default-constructed frame must give an all-zero normalized rect and zero pixel bounds.
    const PixelFrame empty;
    EXPECT_EQ(empty.normalizedRect({0, 0, 5, 5}), ChartNormalizedRect{});
    EXPECT_EQ(empty.pixelBounds({0, 0, 1, 1}), (Bounds{0, 0, 0, 0}));
}

// MARK: building blocks

TEST(PixelFrameBuildingBlockTest, LongestRunPrefersLengthThenTheEarliest) {
    using C = ColorClass;
    // Indices 0..1 are red, 3..4 blue, 5..7 orange and 8..9 red; a run's end index is exclusive.
    const std::vector<C> classes{C::red, C::red, C::none, C::blue, C::blue, C::orange, C::orange, C::orange, C::red, C::red};
    const std::vector<C> badge{C::blue, C::red};
    // Three badge-class runs of length 2 tie, at indices 0, 3 and 8, and the earliest one wins.
    EXPECT_EQ(PixelFrame::longestRun(classes, badge, 2), (PixelFrame::ClassRun{C::red, 0, 2}));
    // The orange run 5..8 is the only run of the wanted class, and it meets the minimum length.
    EXPECT_EQ(PixelFrame::longestRun(classes, {C::orange}, 2), (PixelFrame::ClassRun{C::orange, 5, 8}));
    // No badge-class run reaches length 3, and an empty sequence has no run at all.
    EXPECT_FALSE(PixelFrame::longestRun(classes, badge, 3));
    EXPECT_FALSE(PixelFrame::longestRun({}, badge, 0));
}

TEST(PixelFrameBuildingBlockTest, DominantClassNeedsMoreThanHalf) {
    PixelFrame frame = PixelPainter::blankFrame(3, 10, white);
    PixelPainter painter(frame);
    painter.fillRect({0, 0, 1, 6}, longBlue);  // 6 of 10
    painter.fillRect({1, 0, 2, 5}, longBlue);  // 5 of 10
    // The arguments are a column and a half-open row range. Column 0 is blue in 6 of rows 0..10,
    // column 1 in exactly 5, and exactly half is not enough.
    EXPECT_EQ(frame.dominantClass(0, 0, 10), ColorClass::blue);
    EXPECT_EQ(frame.dominantClass(1, 0, 10), ColorClass::none);
    // Rows −20..5 clip to 0..5, all blue in column 1, which makes 5 of 5.
    EXPECT_EQ(frame.dominantClass(1, -20, 5), ColorClass::blue);  // only in-frame rows are sampled
    // An empty row range and a column past the frame's width both have no dominant class.
    EXPECT_EQ(frame.dominantClass(0, 5, 5), ColorClass::none);
    EXPECT_EQ(frame.dominantClass(7, 0, 10), ColorClass::none);
}

TEST(PixelFrameBuildingBlockTest, VerticalExtentStopsAtTheClassOrTheFrameEdge) {
    PixelFrame frame = PixelPainter::blankFrame(10, 20, white);
    PixelPainter painter(frame);
    painter.fillRect({0, 0, 4, 12}, shortRed);
    // The extent grows up and down from row 5 while column 1 stays red, and stops at the fill's
    // edges, rows 0 and 12 (exclusive).
    EXPECT_EQ(frame.verticalExtent(1, 5, ColorClass::red), (PixelFrame::Span{0, 12}));
    EXPECT_EQ(frame.verticalExtent(8, 5, ColorClass::red), (PixelFrame::Span{5, 6}));  // the centre row always counts
    // Over columns 2..9 only columns 2 and 3 are red, yet the extent still reaches 0..12, so a row
    // counts without a majority of the span's columns. An empty span gives only the centre row.
    EXPECT_EQ(frame.verticalExtent(PixelFrame::Span{2, 9}, 5, ColorClass::red), (PixelFrame::Span{0, 12}));
    EXPECT_EQ(frame.verticalExtent(PixelFrame::Span{6, 6}, 5, ColorClass::red), (PixelFrame::Span{5, 6}));
}

TEST(PixelFrameBuildingBlockTest, LineCoverageCountsColumnsRightToLeft) {
    PixelFrame frame = PixelPainter::blankFrame(100, 10, white);
    PixelPainter(frame).horizontalLine(4, 50, 100, longBlue);
    // The line's own pixel is the reference, so the match does not depend on how the colour was
    // encoded.
    const auto reference = *frame.color(60, 4);
    // From column 99 leftward, down to but not including column 39, is 60 columns; columns 50..99
    // are the line, giving 50 / 60.
    EXPECT_DOUBLE_EQ(*frame.lineCoverage(4, 99, 39, reference), 50.0 / 60.0);
    // 109 down to 90 is 20 columns, and only the 10 columns 90..99 are inside the frame and on the
    // line.
    EXPECT_DOUBLE_EQ(*frame.lineCoverage(4, 109, 89, reference), 0.5);  // columns outside the frame miss
    // A row past the frame, or an empty column range, gives no coverage at all rather than 0.
    EXPECT_FALSE(frame.lineCoverage(10, 99, 39, reference));
    EXPECT_FALSE(frame.lineCoverage(4, 39, 39, reference));
    // matchesLine compares a pixel with a reference by hue and brightness. A nearby blue matches
    // and a red does not, and a near-black pixel is refused even against a black reference.
    EXPECT_TRUE(PixelFrame::matchesLine(*frame.color(60, 4), {0.2, 0.4, 0.9}));
    EXPECT_FALSE(PixelFrame::matchesLine(*frame.color(60, 4), {0.9, 0.2, 0.2}));   // hue too far
    EXPECT_FALSE(PixelFrame::matchesLine({0.2, 0.2, 0.24}, {0.0, 0.0, 0.0}));       // too dark
}

TEST(PixelFrameBuildingBlockTest, SolidAreaIsNotAPositionLine) {
    // A bar as tall as the badge covers the rows above and below the line row as well.
    PixelFrame frame = PixelPainter::blankFrame(400, 200, white);
    PixelPainter painter(frame);
    // The bar fills rows 80..120, including the rows around row 100 that a thin line would leave
    // as background.
    painter.fillRect({0, 80, 300, 120}, longBlue);
    const auto reference = *frame.color(10, 100);
    // Without a badge height the solid bar counts as a full line. Given a height of 24, the check
    // of the neighbouring rows drops it to 0.
    EXPECT_DOUBLE_EQ(frame.positionLineCoverage(300, 100, reference, 4, std::nullopt), 1.0);
    EXPECT_DOUBLE_EQ(frame.positionLineCoverage(300, 100, reference, 4, 24), 0.0);
    // A thin line keeps its coverage.
    PixelFrame lined = PixelPainter::blankFrame(400, 200, white);
    PixelPainter(lined).horizontalLine(100, 0, 300, longBlue);
    EXPECT_DOUBLE_EQ(lined.positionLineCoverage(300, 100, reference, 4, 24), 1.0);
    // Too little room left of the badge.
    EXPECT_DOUBLE_EQ(lined.positionLineCoverage(8, 100, reference, 4, 24), 0.0);
}

TEST(PixelFrameBuildingBlockTest, BesideABadgeTheLineIsLookedForOverSixBadgeHeights) {
    // A chart of a four-chart window: its line starts 200 columns left of the badge, while 40 % of
    // the window reaches 800 columns into the neighbouring charts.
    PixelFrame frame = PixelPainter::blankFrame(2000, 200, white);
    PixelPainter(frame).horizontalLine(100, 1100, 1300, longBlue);
    // The searched stretch is six badge heights: 6 × 24 = 144 columns left of column 1300, all of
    // them on the 200-column line.
    const auto reference = *frame.color(1200, 100);
    EXPECT_DOUBLE_EQ(frame.positionLineCoverage(1300, 100, reference, 4, 24), 1.0);  // 144 columns
    // Without a badge height the stretch is 40 % of the 2000-column frame, 800 columns, and only
    // the line's 200 of them match.
    EXPECT_DOUBLE_EQ(frame.positionLineCoverage(1300, 100, reference, 4, std::nullopt), 200.0 / 800.0);
    // A badge twice as tall looks twice as far: 200 of 288 columns.
    EXPECT_NEAR(frame.positionLineCoverage(1300, 100, reference, 4, 48), 200.0 / 288.0, 1e-12);
}

// MARK: panes

struct PaneCase {
    const char* name;
    // Frame width in columns; every pane frame is 400 rows tall.
    std::int64_t width;
    std::vector<std::pair<std::int64_t, std::int64_t>> dividers;  // (x, thickness)
    Color dividerColor;
    // Expected panes are half-open column ranges that leave out the divider columns: a 2-column
    // divider at 160 gives {0, 160} and {162, 320}.
    std::vector<PixelFrame::PaneBounds> expected;
};

// White charts with a few candles each, so chart columns are not all flat.
PixelFrame paneFrame(const PaneCase& c, Order order) {
    PixelFrame frame = PixelPainter::blankFrame(c.width, 400, white, order);
    PixelPainter painter(frame);
    // Candles start at column 7 and repeat every 13 columns, each 5 wide. Tops at 100 + x % 90 and
    // bottoms at 220 + x % 70 make their heights differ from column to column.
    for (std::int64_t x = 7; x < c.width; x += 13) painter.fillRect({x, 100 + x % 90, x + 5, 220 + x % 70}, Color::hex(0x089981));
    // Dividers are painted after the candles so they run unbroken down the full height.
    for (const auto& [x, thickness] : c.dividers) painter.verticalDivider(x, thickness, c.dividerColor);
    return frame;
}

TEST(PixelFrameChartPanesTest, SplitsAtThinDividersAndMergesNarrowPanes) {
    // A 319-column frame stays whole while a 320-column one splits. A 5-column divider splits but
    // a 6-column one does not, and a divider at column 0 or in a colour close to the background is
    // ignored. A much narrower pane joins a neighbour. With four charts, the 58-column toolbar
    // joins the first chart and the 325-column watchlist the last. Without the divider at 1594,
    // the last chart is 710 columns wide, and the three strips of about 383 columns merge with the
    // toolbar into one pane, {0, 1209}.
    const PaneCase cases[] = {
        {"319 pixels wide is one pane", 319, {{160, 2}}, darkGrey, {{0, 319}}},
        {"320 pixels wide splits", 320, {{160, 2}}, darkGrey, {{0, 160}, {162, 320}}},
        {"divider inside", 1000, {{500, 2}}, darkGrey, {{0, 500}, {502, 1000}}},
        {"divider at column 0", 1000, {{0, 2}}, darkGrey, {{0, 1000}}},
        {"divider too wide", 1000, {{500, 6}}, darkGrey, {{0, 1000}}},
        {"widest divider", 1000, {{500, 5}}, darkGrey, {{0, 500}, {505, 1000}}},
        {"divider too close to the chart colour", 1000, {{500, 2}}, Color::hex(0xeeeeee), {{0, 1000}}},
        {"narrow middle strip joins its left neighbour", 1000, {{450, 2}, {552, 2}}, darkGrey, {{0, 552}, {554, 1000}}},
        {"narrow first pane joins the second", 1000, {{100, 1}, {550, 1}}, darkGrey, {{0, 550}, {551, 1000}}},
        {"only a narrow pane besides one", 1000, {{900, 2}}, darkGrey, {{0, 1000}}},
        // Four charts between a toolbar and a watchlist, each a little under a fifth of the width:
        // the charts stay apart, the toolbar and the narrower watchlist join their neighbours.
        {"four charts side by side", 1920, {{58, 1}, {441, 1}, {825, 1}, {1209, 1}, {1594, 1}}, darkGrey,
         {{0, 441}, {442, 825}, {826, 1209}, {1210, 1920}}},
        {"strips under a fifth beside a much wider chart join", 1920, {{58, 1}, {441, 1}, {825, 1}, {1209, 1}}, darkGrey,
         {{0, 1209}, {1210, 1920}}},
    };
    for (const auto& c : cases) {
        for (const Order order : {Order::rgba, Order::bgra}) {
            // Each case is checked in both channel orders.
            EXPECT_EQ(paneFrame(c, order).detectChartPanes(), c.expected) << c.name;
        }
    }
}

TEST(PixelFrameChartPanesTest, TinyOrTruncatedFramesAreOnePane) {
    // A frame 159 rows tall comes back as one pane without splitting.
    EXPECT_EQ(PixelPainter::blankFrame(1000, 159, white).detectChartPanes(), (std::vector<PixelFrame::PaneBounds>{{0, 1000}}));
    PixelFrame truncated = paneFrame({"", 1000, {{500, 2}}, darkGrey, {}}, Order::rgba);
    // A twentieth of the bytes keeps only the first 20 of the 400 rows.
    truncated = PixelPainter::truncated(truncated, truncated.byteCount() / 20);  // no row of the sampled band left
    EXPECT_EQ(truncated.detectChartPanes(), (std::vector<PixelFrame::PaneBounds>{{0, 1000}}));
}

// MARK: badge probes

struct BadgeScene {
    PixelFrame frame;
    // 25 columns by 24 rows; its middle row, 302, is where the position line is drawn.
    Bounds badge{600, 290, 625, 314};
    // Text bounds to the right of the badge, starting 7 columns past its right edge.
    Bounds text{632, 294, 690, 310};
};

// How the position line left of the badge is drawn, if at all.
enum class Line { none, solid, dashed };

BadgeScene badgeScene(Color badgeColor, Line line, Order order, Color background = white) {
    BadgeScene scene{PixelPainter::blankFrame(1000, 600, background, order)};
    PixelPainter painter(scene.frame);
    if (line != Line::none) {
        // The line ends at column 600, the badge's left edge, so it reaches the badge but never
        // the text.
        painter.horizontalLine(302, 0, 600, badgeColor, 1,
                               line == Line::dashed ? PixelPainter::LineStyle::dashed : PixelPainter::LineStyle::solid, 6, 4);
    }
    painter.badge(scene.badge, badgeColor);
    // Makes the label area right of the badge white, even when the scene has a coloured
    // background.
    painter.fillRect({625, 290, 720, 314}, white);
    // Seed 7 fixes the text strokes, so every scene has the same text.
    painter.textNoise(scene.text, textInk, 7);
    return scene;
}

TEST(PixelFrameBadgeProbeTest, BlueAndRedBadgesWithAndWithoutALine) {
    // A dash of 6 and a gap of 4 ink 6 of every 10 columns, hence a coverage between 0.55 and
    // 0.65; no line gives 0.
    const struct {
        Color color;
        ChartVisualKind role;
        Line line;
        double coverageLow;
        double coverageHigh;
    } cases[] = {
        {longBlue, ChartVisualKind::activeLong, Line::solid, 1.0, 1.0},
        {longBlue, ChartVisualKind::activeLong, Line::none, 0.0, 0.0},
        {longBlue, ChartVisualKind::activeLong, Line::dashed, 0.55, 0.65},
        {shortRed, ChartVisualKind::activeShort, Line::solid, 1.0, 1.0},
        {shortRed, ChartVisualKind::activeShort, Line::none, 0.0, 0.0},
        {shortRed, ChartVisualKind::activeShort, Line::dashed, 0.55, 0.65},
    };
    for (const Order order : {Order::rgba, Order::bgra}) {
        for (const auto& c : cases) {
            const BadgeScene scene = badgeScene(c.color, c.line, order);
            // Builds a failure message naming the role, the line style and the channel order.
            const std::string name = rawValue(ChartVisualRole{c.role}) + " line " + std::to_string(static_cast<int>(c.line)) +
                                     (order == Order::bgra ? " bgra" : " rgba");
            for (const bool containsQuantity : {false, true}) {
                // With the quantity included, the text bounds start at the badge's own left edge,
                // 600, so the probe must find the badge under the text and not only beside it.
                const Bounds textBounds = containsQuantity ? Bounds{600, 294, 690, 310} : scene.text;
                const auto probe = scene.frame.probeBadge(normalized(scene.frame, textBounds), containsQuantity);
                EXPECT_EQ(probe.role, c.role) << name;
                EXPECT_EQ(probe.bounds, scene.badge) << name;
                EXPECT_GE(probe.lineCoverage, c.coverageLow) << name;
                EXPECT_LE(probe.lineCoverage, c.coverageHigh) << name;
            }
        }
    }
}

TEST(PixelFrameBadgeProbeTest, UncolouredOrUnfilledNeighbourhoods) {
    // Only blue and red fills make a position badge. Orange reports an unfilled order, a grey chip
    // no badge, and other strong colours an ambiguous label. None of them gets bounds or line
    // coverage, even though a solid line is drawn.
    const struct {
        const char* name;
        Color fill;
        ChartVisualKind role;
    } cases[] = {
        {"orange order chip", orderOrange, ChartVisualKind::unfilledOrder},
        {"grey chip", lightGrey, ChartVisualKind::noBadge},
        {"purple chip", purple, ChartVisualKind::ambiguousColoredLabel},
        {"profit-green chip", Color::hex(0x089981), ChartVisualKind::ambiguousColoredLabel},
    };
    for (const Order order : {Order::rgba, Order::bgra}) {
        for (const auto& c : cases) {
            const BadgeScene scene = badgeScene(c.fill, Line::solid, order);
            for (const bool containsQuantity : {false, true}) {
                const auto probe = scene.frame.probeBadge(normalized(scene.frame, scene.text), containsQuantity);
                EXPECT_EQ(probe.role, c.role) << c.name;
                EXPECT_EQ(probe.lineCoverage, 0.0) << c.name;
                EXPECT_FALSE(probe.bounds) << c.name;
            }
        }
    }
    const BadgeScene scene = badgeScene(longBlue, Line::solid, Order::rgba);
    // A rectangle starting at x 1.5 lies outside the frame and reports no badge.
    EXPECT_EQ(scene.frame.probeBadge({1.5, 0.5, 0.1, 0.1}, true).role, ChartVisualKind::noBadge);

    // A red candle's body further left does not make the text beside an orange chip a position's.
    BadgeScene beside = badgeScene(orderOrange, Line::solid, Order::rgba);
    // The red body spans columns 560..575, left of the chip at 600, and rows 270..340, well above
    // and below the text band.
    PixelPainter(beside.frame).fillRect({560, 270, 575, 340}, shortRed);
    for (const bool containsQuantity : {false, true}) {
        const Bounds text = containsQuantity ? Bounds{600, 294, 690, 310} : beside.text;
        EXPECT_EQ(beside.frame.probeBadge(normalized(beside.frame, text), containsQuantity).role,
                  ChartVisualKind::unfilledOrder);
    }
}

// A candle body crosses the text's band like a badge but runs far above and below it: beside a
// label without a badge it is not one, and beside a real badge it does not outweigh it.
TEST(PixelFrameBadgeProbeTest, ACandleBodyBesideTheTextIsNotItsBadge) {
    const Bounds text{632, 294, 690, 310};
    PixelFrame bare = PixelPainter::blankFrame(1000, 600, white);
    // 200 rows tall against the 16-row text band, and only 4 columns left of the text.
    PixelPainter(bare).fillRect({618, 200, 628, 400}, shortRed);  // a tall body
    // 35 rows tall, with a one-column wick from row 250 to row 360 through its middle.
    PixelPainter(bare).fillRect({590, 285, 599, 320}, shortRed);   // a short one
    PixelPainter(bare).fillRect({594, 250, 595, 360}, shortRed);   // its wick
    PixelPainter(bare).textNoise(text, textInk, 7);

    BadgeScene badged = badgeScene(longBlue, Line::solid, Order::rgba);
    // Columns 560..598: wider than the 25-column badge, ending 2 columns left of it.
    PixelPainter(badged.frame).fillRect({560, 200, 598, 400}, shortRed);  // wider than the badge

    for (const bool containsQuantity : {false, true}) {
        const auto alone = bare.probeBadge(normalized(bare, text), containsQuantity);
        // The candles give no position role and no bounds, whichever text bounds are used.
        EXPECT_NE(alone.role, ChartVisualKind::activeShort) << containsQuantity;
        EXPECT_FALSE(alone.bounds) << containsQuantity;

        const Bounds textBounds = containsQuantity ? Bounds{600, 294, 690, 310} : badged.text;
        const auto beside = badged.frame.probeBadge(normalized(badged.frame, textBounds), containsQuantity);
        // The taller, wider red block beside the blue badge does not take the badge's place.
        EXPECT_EQ(beside.role, ChartVisualKind::activeLong) << containsQuantity;
        EXPECT_EQ(beside.bounds, badged.badge) << containsQuantity;
    }
}

TEST(PixelFrameBadgeProbeTest, TextOverASolidBarHasNoLine) {
    PixelFrame frame = PixelPainter::blankFrame(1000, 600, white);
    PixelPainter painter(frame);
    // A blue bar 44 rows tall, 280..324, running under the whole label.
    painter.fillRect({0, 280, 900, 324}, longBlue);
    // White strokes, seed 3, draw text-like marks on the bar.
    painter.textNoise({632, 294, 690, 310}, Color{255, 255, 255}, 3);
    const auto probe = frame.probeBadge(normalized(frame, {632, 294, 690, 310}), false);
    EXPECT_EQ(probe.role, ChartVisualKind::activeLong);
    ASSERT_TRUE(probe.bounds);
    // The bounds follow the bar's full height. Because the rows around row 302 are blue too, the
    // position-line check gives 0.
    EXPECT_EQ(probe.bounds->minY, 280);
    EXPECT_EQ(probe.bounds->maxY, 324);
    EXPECT_EQ(probe.lineCoverage, 0.0);
}

TEST(PixelFrameRelocateBadgeTest, FindsTheBadgeAfterAScroll) {
    for (const Order order : {Order::rgba, Order::bgra}) {
        const BadgeScene scene = badgeScene(shortRed, Line::solid, order);
        // The badge now sits 40 rows lower, about 1.7 heights of the 24-row remembered area.
        const Bounds remembered{590, 250, 615, 274};  // 40 rows above and 10 columns left of today's badge
        const auto found = scene.frame.relocateBadge(normalized(scene.frame, remembered), -1, 3.0, 2.5);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->role, ChartVisualKind::activeShort);
        EXPECT_EQ(found->bounds, scene.badge);
        // The position line at row 302 is solid, so the relocated badge reports full coverage.
        EXPECT_DOUBLE_EQ(found->lineCoverage, 1.0);
        // Direction 1 does not find the badge that direction −1 finds.
        EXPECT_FALSE(scene.frame.relocateBadge(normalized(scene.frame, remembered), 1, 3.0, 2.5)) << "wrong side";
        // 140 rows is about 5.8 heights of the remembered 24 rows. With a third argument of 3.0
        // the badge is not found; widened to 14.0, it is.
        EXPECT_FALSE(scene.frame.relocateBadge(normalized(scene.frame, {590, 150, 615, 174}), -1, 3.0, 2.5)) << "too far";
        EXPECT_TRUE(scene.frame.relocateBadge(normalized(scene.frame, {590, 150, 615, 174}), -1, 14.0, 4.0)) << "widened";
    }
}

TEST(PixelFrameRelocateBadgeTest, RefusesAreasOfTheWrongHeight) {
    PixelFrame frame = PixelPainter::blankFrame(1000, 600, white);
    // 100 rows against a remembered height of 24: 2.5 × 24 is 60 rows, so this area is refused.
    PixelPainter(frame).fillRect({600, 200, 640, 300}, longBlue);  // 100 rows: more than 2.5 badge heights
    EXPECT_FALSE(frame.relocateBadge(normalized(frame, {600, 240, 640, 264}), 1, 3.0, 2.5));
    // A remembered area off the frame, and non-finite limits, are refused.
    EXPECT_FALSE(frame.relocateBadge({2, 2, 0.1, 0.1}, 1, 3.0, 2.5));
    EXPECT_FALSE(frame.relocateBadge(normalized(frame, {600, 240, 640, 264}), 1, NAN, INFINITY));
}

// MARK: label crops

TEST(PixelFrameLabelCropTest, CropsGreyAroundBadgeAndLabelAndMagnifies) {
    for (const Order order : {Order::rgba, Order::bgra}) {
        PixelFrame frame = PixelPainter::blankFrame(400, 200, white, order);
        PixelPainter painter(frame);
        // A 20 × 20 blue badge, then a black label bar over rows 95..105.
        painter.fillRect({100, 90, 120, 110}, longBlue);
        painter.fillRect({125, 95, 180, 105}, Color{0, 0, 0});
        FakeGreyImageScaler scaler;
        // A target height of 40 for a 20-row band gives a scale of 2 on both axes: 110 columns
        // become 220 and 40 rows become 80.
        const auto crop = frame.labelCrop({100, 90, 120, 110}, {120, 92, 180, 108}, 40, scaler);
        ASSERT_TRUE(crop);
        // Row height 20, margin 10: columns 90..200, rows 80..120.
        EXPECT_EQ(crop->origin, (Bounds{90, 80, 200, 120}));
        EXPECT_EQ(crop->image.width, 220);
        EXPECT_EQ(crop->image.height, 80);
        EXPECT_DOUBLE_EQ(crop->scaleX, 2.0);
        EXPECT_DOUBLE_EQ(crop->scaleY, 2.0);
        // A frame pixel (x, y) lands at ((x − 90) × 2, (y − 80) × 2) in the image: the origin is
        // subtracted, then the result is scaled.
        EXPECT_EQ(crop->image.at(0, 0), 255);                           // white background
        EXPECT_EQ(crop->image.at((130 - 90) * 2, (100 - 80) * 2), 0);    // black text
        // The badge's grey is the weighted sum 0.299 R + 0.587 G + 0.114 B of longBlue's bytes,
        // rounded.
        const int blueGrey = static_cast<int>(std::round(0.299 * 0x29 + 0.587 * 0x62 + 0.114 * 0xff));
        EXPECT_EQ(crop->image.at((110 - 90) * 2, (100 - 80) * 2), blueGrey);
        // A successful crop calls the scaler exactly once.
        EXPECT_EQ(scaler.calls(), 1);
    }
}

TEST(PixelFrameLabelCropTest, RefusesOutOfBoundsSizesAndScalerFailures) {
    const PixelFrame frame = PixelPainter::blankFrame(400, 200, white);
    FakeGreyImageScaler scaler;
    const Bounds badge{100, 90, 120, 110};
    const Bounds label{120, 92, 180, 108};
    // A target height of 0.5 or of NaN is refused.
    EXPECT_FALSE(frame.labelCrop(badge, label, 0.5, scaler));
    EXPECT_FALSE(frame.labelCrop(badge, label, NAN, scaler));
    // 2000 / 20 = 100, so the 110-column crop would become 11000 columns wide.
    EXPECT_FALSE(frame.labelCrop(badge, label, 2000, scaler));  // 11000 pixels wide
    // 2 / 20 = 0.1 shrinks the 110 × 40 crop to 11 × 4.
    EXPECT_FALSE(frame.labelCrop(badge, label, 2, scaler));     // 11 × 4 pixels
    EXPECT_FALSE(frame.labelCrop({396, 197, 399, 199}, {396, 197, 399, 199}, 40, scaler));  // crop narrower than 8
    // None of the refusals reaches the scaler.
    EXPECT_EQ(scaler.calls(), 0);
    scaler.setFailing(true);
    // A failing scaler makes the whole crop fail, after its single call.
    EXPECT_FALSE(frame.labelCrop(badge, label, 40, scaler));
    EXPECT_EQ(scaler.calls(), 1);
}

}  // namespace
}  // namespace halvex
