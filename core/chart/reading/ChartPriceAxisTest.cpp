/*
 * Checks the price-axis reading on synthetic frames whose sides are powers of two, so normalised
 * coordinates stay exact. Helpers build OCR candidates from pixel centres and columns of evenly
 * spaced ticks. numericColumns, chartBandRows, priceAxisMap, visiblePriceRange and withPriceAxis
 * are then run over tables of named cases, each name reported on failure.
 */
#include "core/chart/reading/ChartPriceAxis.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/chart/reading/OCRCandidateTestSamples.h"

namespace halvex {
namespace {

using Label = PriceAxisMap::Label;

// Sizes that are powers of two keep every normalised coordinate below exact.
constexpr double side = 1024;

PixelFrame frameOfSize(std::int64_t width, std::int64_t height) {
    PixelFrame frame;
    frame.width = width;
    frame.height = height;
    return frame;
}

// A recognised number centred on pixel column `centerX` and row `centerRow` of a 1024 × 1024 frame.
ChartOCRCandidate number(const std::string& text, double centerX, double centerRow, double heightPx = 16,
                         double widthPx = 40) {
    // Normalised y runs up from the bottom: y plus half the height equals 1 − centerRow/side,
    // which numericColumns turns back into centerRow exactly.
    return testing::ocrCandidate(text, (centerX - widthPx / 2) / side, 1 - (centerRow + heightPx / 2) / side,
                                 widthPx / side, heightPx / side, 0.95);
}

// Four ticks 100 rows apart from row 100 down, `step` apart in price, starting at `top`.
std::vector<ChartOCRCandidate> axisColumn(double centerX, double top, double step = 10, int ticks = 4) {
    std::vector<ChartOCRCandidate> column;
    for (int i = 0; i < ticks; ++i) {
        // Rows 100, 200, 300, 400 carry top, top − step, …; step 10 makes the price fall 0.1 per
        // row, so the fitted priceAtRowZero is top + 10, e.g. 4510 for top 4500.
        column.push_back(number(std::to_string(static_cast<int>(top - i * step)), centerX, 100.0 + 100.0 * i));
    }
    return column;
}

std::vector<ChartOCRCandidate> joined(std::initializer_list<std::vector<ChartOCRCandidate>> parts) {
    std::vector<ChartOCRCandidate> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ChartBandRowsTest, LeavesOutTheToolbarAndTimeAxisStrips) {
    struct Case {
        std::int64_t height;
        std::optional<PriceAxisMap::RowRange> rows;
    };
    // 100 rows give exactly 6 and 94; 10 rows give 0.6 and 9.4, rounded to 1 and 9; a single row
    // clamps both ends to 0 and is rejected; 0 and −5 fail the height check.
    const std::vector<Case> cases{
        {100, PriceAxisMap::RowRange{6, 94}},
        {1024, PriceAxisMap::RowRange{61, 963}},
        {10, PriceAxisMap::RowRange{1, 9}},
        {25, PriceAxisMap::RowRange{2, 24}},  // 1.5 and 23.5 round away from zero; the end is clamped to 24
        {2, PriceAxisMap::RowRange{0, 1}},    // 1.88 rounds to 2, clamped to the last row
        {1, std::nullopt},
        {0, std::nullopt},
        {-5, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(chartBandRows(frameOfSize(100, c.height)), c.rows) << c.height;
}

TEST(NumericColumnsTest, GroupsPositiveNumbersIntoColumnsByTheirCentres) {
    const std::vector<ChartOCRCandidate> candidates{
        number("4,500.00", 950, 100),
        number("4490", 952, 200),
        number("ESZ4 · 15", 950, 20),
        number("4480", 948, 300),
        number("-5", 950, 500),          // not a bare number
        number("0.00", 950, 600),        // not positive
        number("12", 500, 150, 10, 20),
        number("  4470 ", 951, 400),     // normalised before it is read
        number("4460", 1030, 500),       // centre beyond the frame's right edge
    };
    // The signed, symbol and zero texts are dropped and 4460 at 1030 lies past 1024; the lone
    // label at 500 is hundreds of pixels from the others, far more than their heights.
    const auto columns = numericColumns(candidates, frameOfSize(1024, 1024), std::nullopt);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0], (NumericColumn{500, {{12, 150}}}));
    // Mean of the four kept centres, 950.25; the excluded 4460 does not count.
    EXPECT_EQ(columns[1].centerX, (948 + 950 + 951 + 952) / 4.0);
    // In left-to-right order of the label centres.
    EXPECT_EQ(columns[1].labels, (std::vector<Label>{{4480, 300}, {4500, 100}, {4470, 400}, {4490, 200}}));
}

TEST(NumericColumnsTest, AGapWiderThanTheTallerLabelStartsANewColumn) {
    struct Case {
        const char* name;
        double secondCenterX;
        double secondHeight;
        std::size_t columns;
    };
    // A gap equal to the taller height stays one column because only a strictly wider gap splits.
    const std::vector<Case> cases{
        {"gap equal to the common height", 916, 16, 1},
        {"gap just above the common height", 917, 16, 2},
        {"gap equal to the taller height", 920, 20, 1},
        {"gap above the taller height", 921, 20, 2},
        {"same centre", 900, 16, 1},
    };
    for (const auto& c : cases) {
        const std::vector<ChartOCRCandidate> candidates{number("100", 900, 200),
                                                        number("90", c.secondCenterX, 300, c.secondHeight)};
        EXPECT_EQ(numericColumns(candidates, frameOfSize(1024, 1024), std::nullopt).size(), c.columns) << c.name;
    }

    // A label one pixel high or less still counts as one pixel.
    const std::vector<ChartOCRCandidate> flat{number("100", 900, 200, 0.5), number("90", 901, 300, 0.5),
                                              number("80", 902.5, 400, 0.5)};
    // Heights of 0.5 are raised to 1: the gap 900 → 901 equals 1 and stays, 901 → 902.5 exceeds it
    // and starts a second column.
    const auto columns = numericColumns(flat, frameOfSize(1024, 1024), std::nullopt);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].labels.size(), 2u);
}

TEST(NumericColumnsTest, KeepsToThePanesColumns) {
    const auto candidates = joined({axisColumn(480, 200), axisColumn(980, 4500)});
    const PixelFrame frame = frameOfSize(1024, 1024);

    // The window 0..0.5 holds only the column at 480/1024, the window 0.5..1 only the one at
    // 980/1024.
    const auto left = numericColumns(candidates, frame, ChartPane{0, 2, 0.0, 0.5});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].centerX, 480);
    const auto right = numericColumns(candidates, frame, ChartPane{1, 2, 0.5, 1.0});
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].centerX, 980);
    // The window's edges belong to it.
    EXPECT_EQ(numericColumns(candidates, frame, ChartPane{1, 2, 980 / side, 1.0}).size(), 1u);

    EXPECT_TRUE(numericColumns(candidates, frame, ChartPane{1, 2, 0.5, 0.5}).empty()) << "pane without width";
    EXPECT_TRUE(numericColumns(candidates, frameOfSize(0, 1024), ChartPane{1, 2, 0.5, 1.0}).empty()) << "no pixels";
}

TEST(PriceAxisMapTest, ChoosesTheColumnThatReadsAsThePriceAxis) {
    const PixelFrame frame = frameOfSize(1024, 1024);
    // Intercepts tell the columns apart: every column falls 0.1 per row from row 100.
    const double farLeft = 310;    // column at 300: 300, 290, ...
    const double left = 210;       // column at 560: 200, 190, ...
    const double nearRight = 60;   // column at 700: 50, 40, ...
    const double axis = 4510;      // column at 980: 4500, 4490, ...
    // Normalised x 600/1024 plus width 40/1024 put the badge's right edge at column 640, between
    // the columns at 560 and 700.
    const ChartNormalizedRect badge{600 / side, 0.5, 40 / side, 24 / side};  // right edge at column 640

    struct Case {
        const char* name;
        std::vector<ChartOCRCandidate> candidates;
        std::optional<ChartPane> pane;
        std::optional<ChartNormalizedRect> badge;
        std::optional<double> priceAtRowZero;  // absent: no map
    };
    // With the badge, 560 scores 560 − 1e9 against −340 for 980, so the right column wins; 700
    // beats 980 at −60; of 300 and 560 the nearer 560 wins. Without it, four ticks each leave the
    // rightmost, and five ticks at 300 beat four at 980.
    const std::vector<Case> cases{
        {"a left column nearer to the badge loses to a right one", joined({axisColumn(560, 200), axisColumn(980, 4500)}),
         std::nullopt, badge, axis},
        {"the nearest column right of the badge", joined({axisColumn(980, 4500), axisColumn(700, 50)}), std::nullopt,
         badge, nearRight},
        {"without a badge the rightmost", joined({axisColumn(980, 4500), axisColumn(700, 50)}), std::nullopt,
         std::nullopt, axis},
        {"of two left columns the one nearer the badge", joined({axisColumn(300, 300), axisColumn(560, 200)}),
         std::nullopt, badge, left},
        // A depth-of-market ladder or watchlist right of the axis can hold more evenly spaced numbers.
        {"with a badge the place decides before the ticks",
         joined({axisColumn(560, 200, 10, 5), axisColumn(980, 4500)}), std::nullopt, badge, axis},
        {"a longer column further right loses to the nearer one",
         joined({axisColumn(700, 50), axisColumn(980, 4500, 10, 5)}), std::nullopt, badge, nearRight},
        {"more ticks win without a badge", joined({axisColumn(300, 300, 10, 5), axisColumn(980, 4500)}), std::nullopt,
         std::nullopt, farLeft},
        {"a column that is no axis is passed over",
         joined({axisColumn(560, 200), axisColumn(980, 4500, -10)}), std::nullopt, badge, left},
        {"two ticks are no axis", joined({axisColumn(980, 4500, 10, 2)}), std::nullopt, badge, std::nullopt},
        {"only the pane's columns", joined({axisColumn(560, 200), axisColumn(980, 4500)}), ChartPane{0, 2, 0.0, 0.6},
         badge, left},
        {"no numbers", {}, std::nullopt, badge, std::nullopt},
    };
    // The step −10 and two-tick cases expect PriceAxisMap::fit to return nothing, and the pane
    // ending at 0.6 drops the column at 980/1024 ≈ 0.957, leaving the one at 560.
    for (const auto& c : cases) {
        const auto map = priceAxisMap(c.candidates, frame, c.pane, c.badge);
        ASSERT_EQ(map.has_value(), c.priceAtRowZero.has_value()) << c.name;
        if (!map) continue;
        EXPECT_NEAR(map->priceAtRowZero, *c.priceAtRowZero, 1e-9) << c.name;
        // Every column falls 10 per 100 rows; high and low are then checked at band rows 61 and
        // 963 of the 1024-row frame.
        EXPECT_NEAR(map->pricePerRow, -0.1, 1e-12) << c.name;
        // Fitted over the chart band of the frame.
        EXPECT_NEAR(map->high, *c.priceAtRowZero - 0.1 * 61, 1e-9) << c.name;
        EXPECT_NEAR(map->low, *c.priceAtRowZero - 0.1 * 963, 1e-9) << c.name;
    }

    const auto axisOnly = axisColumn(980, 4500);
    // Height 0 fails the frame check; height 1 passes it, but chartBandRows rejects the single
    // row.
    EXPECT_FALSE(priceAxisMap(axisOnly, frameOfSize(1024, 0), std::nullopt, badge)) << "frame without rows";
    EXPECT_FALSE(priceAxisMap(axisOnly, frameOfSize(1024, 1), std::nullopt, badge)) << "frame without a band";
}

// Ticks 4470..4500 sit 10 apart inside a band of 4450..4510, with the same −0.1 per row slope from
// 4510 as the axis columns.
PriceAxisMap sampleMap() {
    PriceAxisMap map;
    map.pricePerRow = -0.1;
    map.priceAtRowZero = 4510;
    map.low = 4450;
    map.high = 4510;
    map.tickPriceLow = 4470;
    map.tickPriceHigh = 4500;
    map.tickSpacing = 10;
    map.tickCount = 4;
    return map;
}

TEST(VisiblePriceRangeTest, ReachesOneTickBeyondTheOutermostTicksWithinTheBand) {
    // Copies sampleMap and applies one change, so each case varies only the fields it sets.
    const auto with = [](auto change) {
        PriceAxisMap map = sampleMap();
        change(map);
        return map;
    };
    struct Case {
        const char* name;
        PriceAxisMap map;
        std::optional<PriceRange> range;
    };
    // Low is max(map.low, 4470 − 10) and high min(map.high, 4500 + 10): sampleMap gives 4460 and
    // 4510, the narrower band gives 4465..4505, low 4490 above high 4480 is rejected, and an
    // infinite edge stays infinite through max or min.
    const std::vector<Case> cases{
        {"band wider than the ticks below, equal above", sampleMap(), PriceRange{4460, 4510}},
        {"band narrower than a tick beyond", with([](auto& m) { m.low = 4465; m.high = 4505; }),
         PriceRange{4465, 4505}},
        {"band wider on both sides", with([](auto& m) { m.low = 4000; m.high = 5000; }), PriceRange{4460, 4510}},
        {"a single price", with([](auto& m) { m.low = 4480; m.high = 4480; }), PriceRange{4480, 4480}},
        {"low above high", with([](auto& m) { m.low = 4490; m.high = 4480; }), std::nullopt},
        {"infinite top", with([](auto& m) { m.high = INFINITY; m.tickPriceHigh = INFINITY; }), std::nullopt},
        {"infinite band", with([](auto& m) { m.low = -INFINITY; m.tickPriceLow = -INFINITY; }), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(visiblePriceRange(c.map), c.range) << c.name;
}

TEST(WithPriceAxisTest, ReadsTheEntryAtTheBadgesCentreRow) {
    PixelFrame frame = frameOfSize(1000, 600);
    ChartTradeObservation observation;
    observation.detected = true;
    observation.position = 1;
    // The test expects pixelBounds to give this badge rows 290..314 of the 600-row frame, 24 rows
    // high.
    observation.badgeRect = frame.normalizedRect({600, 290, 625, 314});

    const auto read = withPriceAxis(observation, sampleMap(), frame);
    ASSERT_TRUE(read.entryPrice);
    // (290 + 314) / 2 = 302, so the entry is 4510 − 30.2 = 4479.8.
    EXPECT_NEAR(*read.entryPrice, 4510 - 0.1 * 302, 1e-9);
    ASSERT_TRUE(read.entryPriceTolerance);
    // |−0.1| × 24 rows × 1.5 = 3.6.
    EXPECT_NEAR(*read.entryPriceTolerance, 0.1 * 24 * 1.5, 1e-12);
    EXPECT_EQ(read.visiblePriceLow, 4460);
    EXPECT_EQ(read.visiblePriceHigh, 4510);
    EXPECT_TRUE(read.priceAxisReadable);
    EXPECT_EQ(read.position, observation.position);

    // The centre of an odd number of rows lies between two rows.
    observation.badgeRect = frame.normalizedRect({600, 290, 625, 313});
    // (290 + 313) / 2 = 301.5 because the integer sum is divided as a double, giving 4479.85.
    EXPECT_NEAR(*withPriceAxis(observation, sampleMap(), frame).entryPrice, 4510 - 0.1 * 301.5, 1e-9);

    // Without a badge, or with one outside the frame, only the visible range is read.
    for (const auto& badge : std::vector<std::optional<ChartNormalizedRect>>{
             std::nullopt, ChartNormalizedRect{0.2, 1.2, 0.02, 0.04}}) {
        // The entry needs a badge of positive height, which the test expects neither an absent
        // rect nor one at normalised y 1.2 to have.
        observation.badgeRect = badge;
        const auto rangeOnly = withPriceAxis(observation, sampleMap(), frame);
        EXPECT_FALSE(rangeOnly.entryPrice);
        EXPECT_FALSE(rangeOnly.entryPriceTolerance);
        EXPECT_EQ(rangeOnly.visiblePriceLow, 4460);
        EXPECT_TRUE(rangeOnly.priceAxisReadable);
    }

    // A map whose range is unusable still makes the axis readable.
    PriceAxisMap inverted = sampleMap();
    inverted.low = 4490;
    inverted.high = 4480;
    // visiblePriceRange gives max(4490, 4460) = 4490 above min(4480, 4510) = 4480, so no range.
    const auto noRange = withPriceAxis(observation, inverted, frame);
    EXPECT_FALSE(noRange.visiblePriceLow);
    EXPECT_FALSE(noRange.visiblePriceHigh);
    EXPECT_TRUE(noRange.priceAxisReadable);
}

TEST(WithPriceAxisTest, WithoutAMapClearsEveryPriceField) {
    const PixelFrame frame = frameOfSize(1000, 600);
    ChartTradeObservation observation;
    observation.badgeRect = frame.normalizedRect({600, 290, 625, 314});
    observation.entryPrice = 4480;
    observation.entryPriceTolerance = 2;
    observation.visiblePriceLow = 4400;
    observation.visiblePriceHigh = 4600;
    observation.priceAxisReadable = true;

    // Every price field set beforehand must come back empty, as withPriceAxis passes empty values
    // whenever the map is absent, while the badge rect stays as it was.
    const auto cleared = withPriceAxis(observation, std::nullopt, frame);
    EXPECT_FALSE(cleared.entryPrice);
    EXPECT_FALSE(cleared.entryPriceTolerance);
    EXPECT_FALSE(cleared.visiblePriceLow);
    EXPECT_FALSE(cleared.visiblePriceHigh);
    EXPECT_FALSE(cleared.priceAxisReadable);
    EXPECT_EQ(cleared.badgeRect, observation.badgeRect);
}

}  // namespace
}  // namespace halvex
