#include <gtest/gtest.h>

#include <cmath>

#include "core/chart/pixels/FakeGreyImageScaler.h"
#include "core/chart/pixels/PixelPainter.h"
#include "core/chart/platforms/wealthcharts/WealthChartsBoxProbe.h"

namespace halvex::wealthcharts {
namespace {

using namespace wealthcharts;
using Color = PixelPainter::Color;

constexpr Color white = Color::hex(0xFFFFFF);
constexpr Color ink = Color::hex(0x333333);
constexpr Color blue = Color::hex(0x2962FF);
constexpr Color green = Color::hex(0x22C55E);
constexpr Color red = Color::hex(0xEF4444);
constexpr Color teal = Color::hex(0x00BFBF);

// A 400 × 200 chart with 12-pixel text at columns 100…160, rows 90…102, inside a 20-pixel box.
constexpr PixelRect textBounds{100, 90, 160, 102};
constexpr PixelRect boxBounds{95, 86, 165, 106};

// Half of `color` over `background`: a two-row outline halved into one row of a reduced frame.
constexpr Color halved(Color color, Color background) {
    return {static_cast<std::uint8_t>((color.red + background.red) / 2),
            static_cast<std::uint8_t>((color.green + background.green) / 2),
            static_cast<std::uint8_t>((color.blue + background.blue) / 2)};
}

struct Scene {
    PixelFrame frame;
    PixelPainter painter{frame};

    explicit Scene(Color background = white) : frame(PixelPainter::blankFrame(400, 200, background)) {
        painter.textNoise(textBounds, ink, 7);
    }
    Scene& box(Color topAndSides, std::optional<Color> bottom = std::nullopt) {
        painter.strokeRect(boxBounds, topAndSides);
        if (bottom) painter.horizontalLine(boxBounds.maxY - 1, boxBounds.minX, boxBounds.maxX, *bottom);
        return *this;
    }
    Scene& dashedLine(Color color, std::int64_t from = 170, std::int64_t to = 330) {
        painter.horizontalLine(96, from, to, color, 1, PixelPainter::LineStyle::dashed, 6, 6);
        return *this;
    }
    WealthChartsBoxProbe probe(const PixelRect& text = textBounds) const {
        return probeOutlinedBox(frame, frame.normalizedRect(text));
    }
};

TEST(WealthChartsBoxProbe, AHollowOutlineWithItsDashedLineIsABoxOfItsColour) {
    const WealthChartsBoxProbe position = Scene().box(blue).dashedLine(blue).probe();
    EXPECT_EQ(rawValue(position.role), "wc-position");
    EXPECT_EQ(position.hue, WealthChartsHue::blue);
    EXPECT_EQ(position.bounds, boxBounds);
    EXPECT_NEAR(position.lineCoverage, 7.0 / 12.0, 0.05);  // six columns on, six off, one gap column closed

    EXPECT_EQ(rawValue(Scene().box(blue).probe().role), "wc-position-unlined");
    EXPECT_EQ(rawValue(Scene().box(green).dashedLine(green).probe().role), "wc-limit");
    EXPECT_EQ(rawValue(Scene().box(red).dashedLine(red).probe().role), "wc-stop");
    EXPECT_EQ(rawValue(Scene().box(teal).dashedLine(teal).probe().role), "wc-position");  // cool counts as blue
}

TEST(WealthChartsBoxProbe, NoBoxForFilledBadgesWiderColourOrFlatText) {
    Scene filled;
    filled.painter.fillRect(boxBounds, blue);
    filled.painter.textNoise(textBounds, white, 7);
    EXPECT_EQ(rawValue(filled.probe().role), "wc-no-box");

    Scene bar;
    bar.box(blue).painter.fillRect({20, 86, 94, 106}, blue);  // the outline continues a coloured bar
    EXPECT_EQ(rawValue(bar.probe().role), "wc-no-box");

    EXPECT_EQ(rawValue(Scene().box(blue).probe({100, 95, 160, 96}).role), "wc-no-box");  // one row of text
    EXPECT_EQ(rawValue(Scene().probe().role), "wc-no-box");

    const WealthChartsBoxProbe mixed = Scene().box(green, red).probe();
    EXPECT_EQ(rawValue(mixed.role), "wc-ambiguous");
    EXPECT_EQ(mixed.hue, WealthChartsHue::other);
    EXPECT_EQ(mixed.bounds, std::nullopt);
}

TEST(WealthChartsBoxProbe, ARememberedPositionBoxIsFoundAgainWhereTheChartMovedIt) {
    Scene moved;
    moved.painter.strokeRect({95, 126, 165, 146}, blue);  // 40 rows lower than remembered
    moved.painter.horizontalLine(136, 170, 330, blue, 1, PixelPainter::LineStyle::dashed, 6, 6);
    moved.painter.strokeRect({95, 20, 165, 40}, green);   // a limit order's box is not the position's
    const ChartNormalizedRect remembered = moved.frame.normalizedRect(boxBounds);
    const auto found = relocateBox(moved.frame, remembered);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bounds, (PixelRect{95, 126, 165, 146}));
    EXPECT_NEAR(found->lineCoverage, 7.0 / 12.0, 0.05);

    Scene unlined;
    unlined.painter.strokeRect({95, 126, 165, 146}, blue);
    EXPECT_EQ(relocateBox(unlined.frame, remembered), std::nullopt);
    EXPECT_EQ(relocateBox(Scene().frame, remembered), std::nullopt);
}

TEST(WealthChartsBoxProbe, TheBoxInteriorIsCutWithoutItsOutlineOnItsOwnBackground) {
    Scene scene;
    scene.box(blue);
    FakeGreyImageScaler scaler;
    const auto crop = boxInteriorCrop(scene.frame, boxBounds, 40, scaler);
    ASSERT_TRUE(crop);
    // Inset 2 from the 70 × 20 box: 66 × 16, padded by 5 on each side, magnified 40 / 16 times.
    EXPECT_EQ(crop->origin, (PixelRect{92, 83, 168, 109}));
    EXPECT_DOUBLE_EQ(crop->scaleX, 2.5);
    EXPECT_EQ(scaler.lastWidth(), 190);
    EXPECT_EQ(scaler.lastHeight(), 65);
    EXPECT_EQ(crop->image.pixels.front(), 255);  // the padding is the interior's white, not the blue outline

    EXPECT_EQ(boxInteriorCrop(scene.frame, {95, 86, 105, 92}, 40, scaler), std::nullopt);  // too small inside
    scaler.setFailing(true);
    EXPECT_EQ(boxInteriorCrop(scene.frame, boxBounds, 40, scaler), std::nullopt);
}

// A fully saturated colour of hue `degrees`.
PixelFrame::RGB ofHue(double degrees) {
    const double h = degrees / 60.0;
    const double x = 1 - std::abs(std::fmod(h, 2.0) - 1);
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double channels[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    return {channels[sector][0], channels[sector][1], channels[sector][2]};
}

TEST(WealthChartsBoxProbe, HueClassesAtTheirEdges) {
    // Each edge from both sides (a colour's hue is only known to within rounding).
    const std::pair<double, WealthChartsHue> cases[] = {
        {0, WealthChartsHue::red},       {17.99, WealthChartsHue::red},    {18.01, WealthChartsHue::other},
        {94.99, WealthChartsHue::other}, {95.01, WealthChartsHue::green},  {169.99, WealthChartsHue::green},
        {170.01, WealthChartsHue::cool}, {194.99, WealthChartsHue::cool},  {195.01, WealthChartsHue::blue},
        {249.99, WealthChartsHue::blue}, {250.01, WealthChartsHue::cool},  {299.99, WealthChartsHue::cool},
        {300.01, WealthChartsHue::other}, {339.99, WealthChartsHue::other}, {340.01, WealthChartsHue::red},
    };
    for (const auto& [degrees, hue] : cases) {
        EXPECT_EQ(hueOf(ofHue(degrees)), hue) << degrees;
        EXPECT_EQ(solidHueOf(ofHue(degrees)), hue) << degrees;
    }
    // An outline's pixel may be dimmer and paler than a filled area's.
    struct Edge {
        PixelFrame::RGB rgb;
        bool outline;
        bool solid;
    };
    const Edge edges[] = {
        {{0.4, 0.1, 0.1}, true, false},     // dim: an outline halved over a dark background
        {{0.25, 0.05, 0.05}, false, false}, // too dark for either
        {{0.9, 0.6, 0.6}, true, false},     // pale: an outline halved over a light background
        {{0.9, 0.7, 0.7}, false, false},    // washed out for either
        {{0.9, 0.5, 0.5}, true, true},
    };
    for (const Edge& edge : edges) {
        EXPECT_EQ(hueOf(edge.rgb).has_value(), edge.outline) << edge.rgb.red << " " << edge.rgb.green;
        EXPECT_EQ(solidHueOf(edge.rgb).has_value(), edge.solid) << edge.rgb.red << " " << edge.rgb.green;
    }
}

TEST(WealthChartsBoxProbe, AnOutlineHalvedByAReducedFrameIsStillABox) {
    // The palette's darkest green over the light and the dark theme's backgrounds.
    constexpr Color darkGreen = Color::hex(0x16A34A);
    for (const Color background : {white, Color::hex(0x101420)}) {
        const Color outline = halved(darkGreen, background);
        const WealthChartsBoxProbe probe = Scene(background).box(outline).dashedLine(outline).probe();
        EXPECT_EQ(rawValue(probe.role), "wc-limit") << int(background.red);
        EXPECT_EQ(probe.bounds, boxBounds) << int(background.red);
    }
}

TEST(WealthChartsBoxProbe, APaleCandleOfTheBoxsColourAgainstItLeavesItABox) {
    // The grey theme's candles are pale; only a full-colour area beside a box makes it part of one.
    constexpr Color grey = Color::hex(0xD5D8DC);
    Scene scene(grey);
    scene.box(red).dashedLine(red).painter.fillRect({80, 80, 95, 112}, Color::hex(0xD99A9C));
    EXPECT_EQ(rawValue(scene.probe().role), "wc-stop");
}

TEST(WealthChartsBoxProbe, ATextReadWiderThanItsBoxIsJudgedByTheBoxAlone) {
    // Candles left of the box read as letters in front of the label: a little (the box's outline
    // still covers most of the text) or a lot (it covers under half, the candles most of the rest).
    const std::pair<PixelRect, PixelRect> cases[] = {
        {{70, 90, 160, 102}, {72, 60, 78, 130}},
        {{30, 90, 160, 102}, {40, 60, 62, 130}},
    };
    for (const auto& [text, candle] : cases) {
        Scene scene;
        scene.box(blue).dashedLine(blue).painter.fillRect(candle, green);
        const WealthChartsBoxProbe probe = scene.probe(text);
        EXPECT_EQ(rawValue(probe.role), "wc-position") << text.minX;
        EXPECT_EQ(probe.bounds, boxBounds) << text.minX;
    }
}

TEST(WealthChartsBoxProbe, ASideTooNarrowForALineCoversNothing) {
    PixelFrame frame = PixelPainter::blankFrame(400, 200, white);
    PixelPainter painter(frame);
    painter.horizontalLine(96, 380, 400, blue);
    // Right of a box ending at 381 with 12-pixel text, seven columns remain: too few to judge.
    EXPECT_EQ(lineCoverage(frame, {310, 86, 381, 106}, WealthChartsHue::blue, 12), 0.0);
    EXPECT_EQ(lineCoverage(frame, {309, 86, 380, 106}, WealthChartsHue::blue, 12), 1.0);

    // A dotted line, every other column, covers its stretch whole.
    PixelFrame dotted = PixelPainter::blankFrame(400, 200, white);
    PixelPainter(dotted).horizontalLine(96, 170, 330, blue, 1, PixelPainter::LineStyle::dotted);
    EXPECT_GT(lineCoverage(dotted, boxBounds, WealthChartsHue::blue, 12), 0.95);

    const auto run = longestRun(Scene().box(blue).frame, boxBounds.minY, {0, 400});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->run, (PixelFrame::Span{95, 165}));
    EXPECT_EQ(run->hue, WealthChartsHue::blue);
}

}  // namespace
}  // namespace halvex::wealthcharts
