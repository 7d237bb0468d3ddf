/*
 * Tests the position-line helpers, each with a table of named cases run in one loop, with the case
 * name on every failure message. Frames are painted with PixelPainter: a white chart with a filled
 * badge and optionally its line, or a chart split by a vertical divider. The searches and pane
 * detection therefore run on real pixels. The tables pin the limits: the 0.2 line coverage, the
 * size ratios badgeTravel accepts, and the column and height tolerances of the widened search,
 * including the five-column limit for a one-pixel badge.
 */
#include "core/chart/reading/ChartPositionLine.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/chart/pixels/PixelPainter.h"

namespace halvex {
namespace {

using Color = PixelPainter::Color;
using Probe = PixelFrame::BadgeProbe;

// Blue is painted for long positions and red for shorts; the located probe's role is expected to
// match.
constexpr Color white = Color::hex(0xffffff);
constexpr Color divider = Color::hex(0x434651);
constexpr Color longBlue = Color::hex(0x2962ff);
constexpr Color shortRed = Color::hex(0xf23645);

ChartNormalizedRect normalized(const PixelFrame& frame, const PixelRect& bounds) {
    return frame.normalizedRect(bounds);
}

// A chart with one filled badge and, unless told otherwise, its thin position line running left to
// the badge through its centre row.
PixelFrame chartWithBadge(const PixelRect& badge, Color color, bool lined = true) {
    // 1000 by 600 white frame; the line runs from column 0 to the badge's left edge on its middle
    // row, e.g. row 302 for rows 290 to 314.
    PixelFrame frame = PixelPainter::blankFrame(1000, 600, white);
    PixelPainter painter(frame);
    if (lined) painter.horizontalLine((badge.minY + badge.maxY) / 2, 0, badge.minX, color);
    painter.badge(badge, color);
    return frame;
}

TEST(AcceptedProbeTest, NeedsBoundsTheSidesColourAndALine) {
    // Every probe that has bounds uses these, so an accepted result can be compared with them.
    const PixelRect bounds{10, 20, 30, 34};
    struct Case {
        const char* name;
        std::optional<Probe> probe;
        std::int64_t side;
        bool accepted;
    };
    // Coverage 0.19 and 0.2 bracket the limit; NaN, a side of 0, the opposite colour, an order
    // role, missing bounds and a missing probe all fail.
    const std::vector<Case> cases{
        {"long", Probe{ChartVisualKind::activeLong, 0.9, bounds}, 1, true},
        {"long without enough line", Probe{ChartVisualKind::activeLong, 0.19, bounds}, 1, false},
        {"long at the coverage limit", Probe{ChartVisualKind::activeLong, 0.2, bounds}, 1, true},
        {"long with half a line", Probe{ChartVisualKind::activeLong, 0.5, bounds}, 1, true},
        {"short", Probe{ChartVisualKind::activeShort, 0.5, bounds}, -1, true},
        {"short with half a line", Probe{ChartVisualKind::activeShort, 0.5, bounds}, -1, true},
        {"long badge for a short", Probe{ChartVisualKind::activeLong, 0.9, bounds}, -1, false},
        {"short badge for a long", Probe{ChartVisualKind::activeShort, 0.9, bounds}, 1, false},
        {"no side", Probe{ChartVisualKind::activeLong, 0.9, bounds}, 0, false},
        {"an order, not a position", Probe{ChartVisualKind::unfilledOrder, 0.9, bounds}, 1, false},
        {"no bounds", Probe{ChartVisualKind::activeLong, 0.9, std::nullopt}, 1, false},
        {"no coverage reading", Probe{ChartVisualKind::activeLong, std::numeric_limits<double>::quiet_NaN(), bounds}, 1, false},
        {"no probe", std::nullopt, 1, false},
    };
    for (const auto& c : cases) {
        const auto accepted = acceptedProbe(c.probe, c.side);
        EXPECT_EQ(accepted.has_value(), c.accepted) << c.name;
        if (accepted) {
            // An accepted result passes the probe and its bounds through unchanged.
            EXPECT_EQ(accepted->probe, *c.probe) << c.name;
            EXPECT_EQ(accepted->bounds, bounds) << c.name;
        }
    }
}

TEST(BadgeTravelTest, MeasuresOnlyBetweenBadgesOfAPlausibleSize) {
    // Left 0.50, top 0.40, size 0.02 by 0.04, so its centre is (0.51, 0.42).
    const ChartNormalizedRect a{0.50, 0.40, 0.02, 0.04};
    struct Case {
        const char* name;
        std::optional<ChartNormalizedRect> from;
        std::optional<ChartNormalizedRect> to;
        std::optional<double> travel;
    };
    // Expected travels come from the centres: width 0.00901 puts the centre at 0.504505, 0.005495
    // from 0.51. The ratios 0.00901/0.02 = 0.4505 and 0.00899/0.02 = 0.4495 bracket the lower
    // width limit; the other pairs bracket 2.2, 0.55 and 1.8 the same way. The "centres" case has
    // centre (0.51, 0.42), equal to a's.
    const std::vector<Case> cases{
        {"same place", a, a, 0.0},
        {"moved 0.03 right and 0.04 up", a, ChartNormalizedRect{0.53, 0.44, 0.02, 0.04}, 0.05},
        {"centres compared, not corners", a, ChartNormalizedRect{0.49, 0.39, 0.04, 0.06}, 0.0},
        {"width ratio just above 0.45", a, ChartNormalizedRect{0.50, 0.40, 0.00901, 0.04}, 0.005495},
        {"width ratio just below 0.45", a, ChartNormalizedRect{0.50, 0.40, 0.00899, 0.04}, std::nullopt},
        {"width ratio just below 2.2", a, ChartNormalizedRect{0.50, 0.40, 0.0439, 0.04}, 0.01195},
        {"width ratio just above 2.2", a, ChartNormalizedRect{0.50, 0.40, 0.0441, 0.04}, std::nullopt},
        {"height ratio just above 0.55", a, ChartNormalizedRect{0.50, 0.40, 0.02, 0.0221}, 0.00895},
        {"height ratio just below 0.55", a, ChartNormalizedRect{0.50, 0.40, 0.02, 0.0219}, std::nullopt},
        {"height ratio just below 1.8", a, ChartNormalizedRect{0.50, 0.40, 0.02, 0.0719}, 0.01595},
        {"height ratio just above 1.8", a, ChartNormalizedRect{0.50, 0.40, 0.02, 0.0721}, std::nullopt},
        {"no earlier badge", std::nullopt, a, std::nullopt},
        {"no badge now", a, std::nullopt, std::nullopt},
        {"earlier badge without width", ChartNormalizedRect{0.5, 0.4, 0, 0.04}, a, std::nullopt},
        {"badge now without height", a, ChartNormalizedRect{0.5, 0.4, 0.02, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto travel = badgeTravel(c.from, c.to);
        ASSERT_EQ(travel.has_value(), c.travel.has_value()) << c.name;
        if (travel) {
            // The tolerance absorbs floating-point error in centres such as 0.50 + 0.00901 / 2.
            EXPECT_NEAR(*travel, *c.travel, 1e-12) << c.name;
        }
    }
}

TEST(SightingTest, ComesFromADetectedPositionWithLabelAndBadge) {
    // A detected long with position 2, whose sign alone sets the side.
    ChartTradeObservation reading;
    reading.detected = true;
    reading.position = 2;
    reading.labelRect = ChartNormalizedRect{0.62, 0.48, 0.08, 0.03};
    reading.badgeRect = ChartNormalizedRect{0.60, 0.48, 0.02, 0.03};

    // Copies the base reading and applies one change, so each case differs from it in one field.
    const auto with = [&](auto change) {
        ChartTradeObservation copy = reading;
        change(copy);
        return copy;
    };
    struct Case {
        const char* name;
        ChartTradeObservation observation;
        std::optional<std::int64_t> side;
    };
    // A negative height counts as no height, like zero.
    const std::vector<Case> cases{
        {"long", reading, 1},
        {"short", with([](auto& o) { o.position = -0.5; }), -1},
        {"flat", with([](auto& o) { o.position = 0.0; }), std::nullopt},
        {"no position", with([](auto& o) { o.position.reset(); }), std::nullopt},
        {"not detected", with([](auto& o) { o.detected = false; }), std::nullopt},
        {"no label", with([](auto& o) { o.labelRect.reset(); }), std::nullopt},
        {"no badge", with([](auto& o) { o.badgeRect.reset(); }), std::nullopt},
        {"label without width", with([](auto& o) { o.labelRect->width = 0; }), std::nullopt},
        {"badge without height", with([](auto& o) { o.badgeRect->height = -0.01; }), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = sighting(c.observation);
        ASSERT_EQ(found.has_value(), c.side.has_value()) << c.name;
        if (!found) continue;
        EXPECT_EQ(found->side, *c.side) << c.name;
        // The sighting's text comes from the label rectangle, its badge from the badge rectangle.
        EXPECT_EQ(found->text, *c.observation.labelRect) << c.name;
        EXPECT_EQ(found->badge, *c.observation.badgeRect) << c.name;
    }
}

TEST(PaneContainingTest, NamesThePaneOfTheRectanglesCentreInASplitLayout) {
    PixelFrame split = PixelPainter::blankFrame(640, 360, white);
    // A 2-column divider at column 320 leaves the two panes as noted on this line.
    PixelPainter(split).verticalDivider(320, 2, divider);  // panes [0, 320) and [322, 640)
    const double w = 640;

    struct Case {
        const char* name;
        ChartNormalizedRect rect;
        std::optional<ChartPane> pane;
    };
    // Centre columns: 321.75 + 0.5 = 322.25 lies in the right pane, 318.75 + 0.5 = 319.25 in the
    // left, 0.55 × 640 = 352 in the right, 321 on the divider and 1.15 × 640 outside the frame.
    const std::vector<Case> cases{
        {"left pane", {0.2, 0.5, 0.1, 0.02}, ChartPane{0, 2, 0.0, 320 / w}},
        {"right pane", {0.6, 0.5, 0.1, 0.02}, ChartPane{1, 2, 322 / w, 1.0}},
        {"centre in the first column of the right pane", {321.75 / w, 0.5, 1 / w, 0.02}, ChartPane{1, 2, 322 / w, 1.0}},
        {"centre in the last column of the left pane", {318.75 / w, 0.5, 1 / w, 0.02}, ChartPane{0, 2, 0.0, 320 / w}},
        {"starts left, centre right", {0.45, 0.5, 0.2, 0.02}, ChartPane{1, 2, 322 / w, 1.0}},
        {"centre on the divider", {321 / w, 0.5, 0, 0.02}, std::nullopt},
        {"centre outside the frame", {1.1, 0.5, 0.1, 0.02}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(paneContaining(c.rect, split.width, split.detectChartPanes()), c.pane) << c.name;

    const PixelFrame single = PixelPainter::blankFrame(640, 360, white);
    // An undivided frame and a frame without pixels both yield no pane.
    EXPECT_EQ(paneContaining({0.2, 0.5, 0.1, 0.02}, single.width, single.detectChartPanes()), std::nullopt) << "one pane";
    EXPECT_EQ(paneContaining({0.2, 0.5, 0.1, 0.02}, 0, PixelFrame{}.detectChartPanes()), std::nullopt) << "no pixels";
}

TEST(LocatePositionLineTest, FindsTheRememberedBadgeInPlaceOrAfterTheChartMoved) {
    // 25 columns by 24 rows; the column and height limits below are measured against these.
    const PixelRect painted{600, 290, 625, 314};
    struct Case {
        const char* name;
        PixelRect badge;       // what the frame shows
        Color color;
        bool lined;
        PixelRect remembered;  // where the memory saw it
        std::int64_t side;
        std::optional<bool> widened;  // absent: not found
    };
    // Moved a little: 40 rows and 5 columns off, found by the near search. Scrolled 150 rows: only
    // the widened search finds it. A 50-column shift is exactly 2 × 25 and passes; 60 fails.
    // Heights 48, 36 and 12 against 24 give ratios 2, 1.5 and 0.5, so only 1.5 passes. 440 rows
    // off is beyond the widened search.
    const std::vector<Case> cases{
        {"in place", painted, longBlue, true, painted, 1, false},
        {"a short in place", painted, shortRed, true, painted, -1, false},
        {"moved a little", painted, longBlue, true, {595, 250, 620, 274}, 1, false},
        {"scrolled 150 rows", painted, longBlue, true, {600, 140, 625, 164}, 1, true},
        {"scrolled and 2 badge widths sideways", painted, longBlue, true, {550, 140, 575, 164}, 1, true},
        {"scrolled and too far sideways", painted, longBlue, true, {540, 140, 565, 164}, 1, std::nullopt},
        {"scrolled, now twice as tall", {600, 290, 625, 338}, longBlue, true, {600, 100, 625, 124}, 1, std::nullopt},
        {"scrolled, now 1.5 times as tall", {600, 290, 625, 326}, longBlue, true, {600, 100, 625, 124}, 1, true},
        {"scrolled, now half as tall", {600, 290, 625, 302}, longBlue, true, {600, 100, 625, 124}, 1, std::nullopt},
        {"beyond the widened search", {600, 540, 625, 564}, longBlue, true, {600, 100, 625, 124}, 1, std::nullopt},
        {"the other side's colour", painted, shortRed, true, painted, 1, std::nullopt},
        {"a badge without its line", painted, longBlue, false, painted, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        const PixelFrame frame = chartWithBadge(c.badge, c.color, c.lined);
        // Only the badge and side of the sighting are searched for here; the label rectangle stays
        // fixed.
        const ChartDetectionMemory::Sighting remembered{{0.64, 0.5, 0.06, 0.03}, normalized(frame, c.remembered),
                                                        c.side};
        const auto line = locatePositionLine(frame, remembered);
        ASSERT_EQ(line.has_value(), c.widened.has_value()) << c.name;
        if (!line) continue;
        EXPECT_EQ(line->widened, *c.widened) << c.name;
        // The reported bounds are where the badge is painted, not where it was remembered.
        EXPECT_EQ(line->bounds, c.badge) << c.name;
        EXPECT_EQ(line->probe.bounds, c.badge) << c.name;
        EXPECT_EQ(line->probe.role, c.side == 1 ? ChartVisualKind::activeLong : ChartVisualKind::activeShort) << c.name;
        // Each painted line reaches the badge from column 0, so its coverage reads as complete.
        EXPECT_DOUBLE_EQ(line->probe.lineCoverage, 1.0) << c.name;
    }
}

TEST(LocatePositionLineTest, ATinyRememberedBadgeMayMoveFourColumnsAtMost) {
    // One pixel wide: twice the width is below 3 columns, so the column may shift by less than 5.
    PixelFrame frame = PixelPainter::blankFrame(1000, 600, white);
    // Badge 3 columns by 6 rows, with its line on row 293.
    const PixelRect badge{600, 290, 603, 296};
    PixelPainter painter(frame);
    painter.horizontalLine(293, 0, 600, longBlue);
    painter.fillRect(badge, longBlue);
    for (const auto& [rememberedMinX, found] :
         std::vector<std::pair<std::int64_t, bool>>{{596, true}, {604, true}, {595, false}, {605, false}}) {
        const PixelRect remembered{rememberedMinX, 250, rememberedMinX + 1, 255};
        const auto line = locatePositionLine(frame, {{0.7, 0.5, 0.05, 0.02}, normalized(frame, remembered), 1});
        EXPECT_EQ(line.has_value(), found) << rememberedMinX;
        if (line) {
            // The remembered rows 250 to 255 are 40 rows above the painted badge, and every found
            // case is expected from the widened search.
            EXPECT_TRUE(line->widened) << rememberedMinX;
        }
    }
}

}  // namespace
}  // namespace halvex
