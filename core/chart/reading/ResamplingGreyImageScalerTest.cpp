/*
 * Checks that the scaler magnifies a two-pixel black-to-white edge into a rising ramp of the asked
 * size, and that it returns nothing for a malformed source or a non-positive size.
 */
#include "core/chart/reading/ResamplingGreyImageScaler.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace halvex {
namespace {

GreyImage edge() {
    // Black then white: magnified smoothly it becomes a ramp, not two blocks.
    GreyImage image;
    image.width = 2;
    image.height = 1;
    image.pixels = {0, 255};
    return image;
}

TEST(ResamplingGreyImageScalerTest, MagnifiesSmoothlyToTheAskedSize) {
    const auto scaled = ResamplingGreyImageScaler().scaled(edge(), 8, 3);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 8);
    EXPECT_EQ(scaled->height, 3);
    ASSERT_TRUE(scaled->isValid());
    const std::uint8_t* row = scaled->row(1);
    // A smooth magnification of 0 then 255 must rise without dips along the row and keep both end
    // values. It must also have at least two grey values strictly between them, which a blocky
    // copy of the two pixels would not produce.
    EXPECT_TRUE(std::is_sorted(row, row + 8));
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[7], 255);
    const auto between = std::count_if(row, row + 8, [](std::uint8_t value) { return value > 0 && value < 255; });
    EXPECT_GE(between, 2);
}

TEST(ResamplingGreyImageScalerTest, NothingForAnInvalidSourceOrSize) {
    GreyImage short_ = edge();
    short_.pixels.pop_back();
    GreyImage empty;
    const ResamplingGreyImageScaler scaler;
    EXPECT_FALSE(scaler.scaled(short_, 8, 3));
    EXPECT_FALSE(scaler.scaled(empty, 8, 3));
    EXPECT_FALSE(scaler.scaled(edge(), 0, 3));
    EXPECT_FALSE(scaler.scaled(edge(), 8, -1));
}

}  // namespace
}  // namespace halvex
