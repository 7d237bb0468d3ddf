/*
 * Tests PriceAxisMap::fit on label sets built from price and row pairs over the rows [0, 1000). It
 * covers a clean axis, misread labels and price tags that must be set aside, duplicate and
 * non-finite readings, and columns that must be refused. It also calls the lattice and median
 * helpers directly.
 */
#include "core/chart/pixels/PriceAxisMap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvex {
namespace {

using Label = PriceAxisMap::Label;

constexpr PriceAxisMap::RowRange pane{0, 1000};

std::vector<Label> axis(std::initializer_list<std::pair<double, double>> pricesAndRows) {
    std::vector<Label> labels;
    for (const auto& [price, row] : pricesAndRows) labels.push_back({price, row});
    return labels;
}

TEST(PriceAxisMapTest, CleanAxisGivesTheLineAndItsRange) {
    // The labels are out of order and fit sorts them by row. Ten in price per hundred rows gives
    // −0.1, and the line meets row 0 at 4510.
    const auto map = PriceAxisMap::fit(axis({{4470, 400}, {4500, 100}, {4480, 300}, {4490, 200}}), pane);
    ASSERT_TRUE(map);
    EXPECT_NEAR(map->pricePerRow, -0.1, 1e-12);
    EXPECT_NEAR(map->priceAtRowZero, 4510, 1e-9);
    EXPECT_NEAR(map->low, 4410, 1e-9);  // at the exclusive bound, row 1000
    EXPECT_NEAR(map->high, 4510, 1e-9);
    EXPECT_EQ(map->tickPriceLow, 4470);
    EXPECT_EQ(map->tickPriceHigh, 4500);
    EXPECT_EQ(map->tickSpacing, 10);
    EXPECT_EQ(map->tickCount, 4);
    EXPECT_TRUE(map->offGridPrices.empty());
    EXPECT_NEAR(map->price(250), 4485, 1e-9);
    EXPECT_NEAR(map->row(4485), 250, 1e-9);
}

TEST(PriceAxisMapTest, MisreadLabelIsDroppedAsOffGrid) {
    const auto map = PriceAxisMap::fit(axis({{4500, 100}, {4490, 200}, {4880, 300}, {4470, 400}, {4460, 500}}), pane);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->tickCount, 4);
    EXPECT_EQ(map->tickSpacing, 10);
    EXPECT_EQ(map->offGridPrices, std::vector<double>{4880});
    EXPECT_NEAR(map->pricePerRow, -0.1, 1e-12);
    EXPECT_NEAR(map->priceAtRowZero, 4510, 1e-9);
    EXPECT_EQ(map->tickPriceLow, 4460);
}

TEST(PriceAxisMapTest, PriceTagsBetweenTicks) {
    // A last-price tag 3 off the line is removed; an order tag 0.25 off it stays a tick.
    const auto tagged = PriceAxisMap::fit(axis({{4500, 100}, {4490, 200}, {4483, 240}, {4480, 300}, {4470, 400}}), pane);
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->offGridPrices, std::vector<double>{4483});
    EXPECT_EQ(tagged->tickCount, 4);
    EXPECT_EQ(tagged->tickSpacing, 10);
    EXPECT_NEAR(tagged->pricePerRow, -0.1, 1e-12);
    EXPECT_NEAR(tagged->priceAtRowZero, 4510, 1e-9);

    const auto close = PriceAxisMap::fit(axis({{4500, 100}, {4490, 200}, {4486.25, 240}, {4480, 300}, {4470, 400}}), pane);
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->offGridPrices.empty());
    EXPECT_EQ(close->tickCount, 5);
    // The gaps 10, 3.75, 6.25 and 10 give (6.25 + 10) / 2 = 8.125. The tag is 0.25 off, within
    // 1.625, and three of the four gaps lie within 0.25 × 8.125 of one spacing, so all five ticks
    // stay.
    EXPECT_DOUBLE_EQ(close->tickSpacing, 8.125);

    // Both at once: the tag far off the line goes, then the lattice of the rest holds.
    const auto both = PriceAxisMap::fit(
        axis({{4500, 100}, {4490, 200}, {4483, 240}, {4480, 300}, {4476.25, 337.5}, {4470, 400}, {4460, 500}}), pane);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->offGridPrices, std::vector<double>{4483});
    // Once 4483 is gone, the gaps 10, 10, 3.75, 6.25 and 10 have median 10, and three of five are
    // whole multiples, a strict majority. 4476.25 sits exactly on the line.
    EXPECT_EQ(both->tickCount, 6);
}

TEST(PriceAxisMapTest, ManyPriceTagsOnTheLineAreSetAsideOffTheLattice) {
    // Twelve ticks 50 apart and four tags on the same line (last price, orders, the position's own
    // price): the tags make the median gap 39, which no tick gap is a multiple of.
    const double ppr = -50.0 / 77;
    // Places each price exactly on the line through price 2613 at row 0 with slope ppr.
    const auto at = [&](double price) { return Label{price, (price - 2613.0) / ppr}; };
    std::vector<Label> labels;
    for (double price = 2550; price >= 2000; price -= 50) labels.push_back(at(price));
    for (const double tag : {2430.7, 2389.0, 2324.1, 2067.1}) labels.push_back(at(tag));
    const auto map = PriceAxisMap::fit(labels, {0, 1100});
    ASSERT_TRUE(map);
    EXPECT_EQ(map->tickCount, 12);
    EXPECT_EQ(map->tickSpacing, 50);
    EXPECT_EQ(map->offGridPrices, (std::vector<double>{2067.1, 2324.1, 2389.0, 2430.7}));
    EXPECT_NEAR(map->pricePerRow, ppr, 1e-9);
    EXPECT_NEAR(map->priceAtRowZero, 2613.0, 1e-6);
}

TEST(PriceAxisMapTest, DuplicateReadingsFormOneTickAtTheirMeanRow) {
    // 4500, read at rows 99 and 101, becomes one tick at row 100. The NaN row and the infinite
    // price are dropped, leaving exactly the three ticks a fit needs.
    const auto map = PriceAxisMap::fit(axis({{4500, 99}, {4500, 101}, {4490, 200}, {4480, 300}, {4480, NAN}, {INFINITY, 5}}), pane);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->tickCount, 3);
    EXPECT_NEAR(map->priceAtRowZero, 4510, 1e-9);
}

TEST(PriceAxisMapTest, RefusesWhatIsNotAnAxis) {
    std::vector<Label> sixtyOne;
    // Prices fall 5 every 15 rows on a clean line, so only the count decides: 60 distinct prices
    // pass and 61 are refused.
    for (int i = 0; i < 61; ++i) sixtyOne.push_back({5000.0 - i * 5, 10.0 + i * 15});
    std::vector<Label> sixty(sixtyOne.begin(), sixtyOne.end() - 1);
    ASSERT_TRUE(PriceAxisMap::fit(sixty, pane));

    // The duplicate 4500 merges, leaving two ticks. A rising column gives a positive slope. The
    // perfect line has median gap 25, its gaps fail the lattice, and four ticks are below the six
    // latticeTicks needs. In the three-label case, any removal leaves two. On one shared row no
    // slope exists.
    const struct {
        const char* name;
        std::vector<Label> labels;
    } refused[] = {
        {"two distinct prices", axis({{4500, 100}, {4490, 200}, {4500, 101}})},
        {"61 distinct prices", sixtyOne},
        {"prices rising downward", axis({{4470, 100}, {4480, 200}, {4490, 300}, {4500, 400}})},
        {"gaps 10, 25, 35 on a perfect line", axis({{100, 0}, {90, 100}, {65, 350}, {30, 700}})},
        {"removals leave fewer than three", axis({{4500, 100}, {4490, 200}, {4700, 300}})},
        // A volume column: values that do not fall on one line or one lattice.
        {"column of unrelated numbers", axis({{1520, 50}, {88, 130}, {9731, 210}, {402, 290}, {15, 370}, {2210, 450}})},
        {"all on one row", axis({{4500, 100}, {4490, 100}, {4480, 100}})},
    };
    for (const auto& c : refused) EXPECT_FALSE(PriceAxisMap::fit(c.labels, pane)) << c.name;
}

TEST(PriceAxisMapTest, LatticeToleratesAFewLargeGaps) {
    // Gaps 10, 10, 70 on one line: 2 of 3 gaps count.
    const auto ticks = axis({{200, 0}, {190, 100}, {180, 200}, {110, 900}});
    // 70 is seven spacings, above the limit of five, yet the other two gaps still make a majority,
    // and fit accepts the axis.
    EXPECT_TRUE(PriceAxisMap::isTickLattice(ticks, 10));
    EXPECT_TRUE(PriceAxisMap::fit(ticks, pane));
    EXPECT_FALSE(PriceAxisMap::isTickLattice(axis({{100, 0}, {90, 100}, {65, 350}, {30, 700}}), 25));
    // Fewer than three ticks never form a lattice.
    EXPECT_FALSE(PriceAxisMap::isTickLattice(axis({{100, 0}, {90, 100}}), 10));
    EXPECT_EQ(PriceAxisMap::median({}), std::nullopt);
    EXPECT_EQ(PriceAxisMap::median({3, 1, 2, 10}), 2.5);
    // Equal prices give no positive gap.
    EXPECT_EQ(PriceAxisMap::medianNeighbouringGap(axis({{5, 0}, {5, 1}})), std::nullopt);
}

}  // namespace
}  // namespace halvex
