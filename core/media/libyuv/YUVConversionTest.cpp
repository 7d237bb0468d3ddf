/*
 * Checks the BGRA conversions. Known colours must land within one step of their BT.601
 * limited-range values, and the alpha byte must change nothing. Planes of the wrong size and
 * non-BGRA views must be refused. A one-pixel dark column must stay visible through halvings,
 * fractional shrinks and an enlargement.
 */
#include "core/media/libyuv/YUVConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "core/media/PixelBuffer.h"

namespace halvex {
namespace {

struct Colour {
    const char* name;
    std::uint8_t red, green, blue;
    int y, u, v;  // BT.601, limited range
};

// A 4x4 picture of one colour in I420, with the alpha byte given.
std::array<int, 3> converted(const Colour& colour, std::uint8_t alpha) {
    auto pixels = PixelBuffer::create(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* pixel = pixels->row(y) + 4 * x;
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            pixel[3] = alpha;
        }
    }
    std::vector<std::uint8_t> luma(16), u(4), v(4);
    // The Y plane is 4x4 with stride 4; the U and V planes are 2x2 with stride 2, matching the 4x4
    // source.
    EXPECT_TRUE(convertBGRAToI420(pixels->view(), {luma.data(), 4, u.data(), 2, v.data(), 2, 4, 4}));
    // The picture is a single colour, so any sample of each plane stands for the whole plane. Here
    // Y is taken at (1,1), U at (1,1) and V at (0,0).
    return {luma[5], u[3], v[0]};
}

TEST(YUVConversion, KnownColoursBecomeTheirBT601LimitedRangeValuesWhateverTheFourthByte) {
    const Colour colours[] = {
        {"black", 0, 0, 0, 16, 128, 128},      {"white", 255, 255, 255, 235, 128, 128},
        {"red", 255, 0, 0, 81, 90, 240},       {"green", 0, 255, 0, 145, 54, 34},
        {"blue", 0, 0, 255, 41, 240, 110},     {"mid grey", 128, 128, 128, 126, 128, 128},
        {"chart teal", 38, 166, 154, 125, 142, 73}, {"chart red", 239, 83, 80, 127, 104, 197},
    };
    for (const auto& colour : colours) {
        // Alpha values of 0, 255 and an arbitrary 77 must all give the same result, which shows
        // the fourth byte is not read.
        for (const std::uint8_t alpha : {std::uint8_t{0}, std::uint8_t{255}, std::uint8_t{77}}) {
            const auto [y, u, v] = converted(colour, alpha);
            // A tolerance of one step allows for libyuv's fixed-point rounding.
            EXPECT_LE(std::abs(y - colour.y), 1) << colour.name << " Y, alpha " << int(alpha);
            EXPECT_LE(std::abs(u - colour.u), 1) << colour.name << " U, alpha " << int(alpha);
            EXPECT_LE(std::abs(v - colour.v), 1) << colour.name << " V, alpha " << int(alpha);
        }
    }
}

TEST(YUVConversion, RefusesPlanesOfAnotherSizeAndViewsThatAreNotBGRA) {
    auto pixels = PixelBuffer::create(4, 4);
    std::vector<std::uint8_t> luma(64), u(16), v(16);
    // A 4x4 source against planes sized for 8x8 is refused by the size check before libyuv runs.
    EXPECT_FALSE(convertBGRAToI420(pixels->view(), {luma.data(), 8, u.data(), 4, v.data(), 4, 8, 8}));
    auto grey = PixelBuffer::create(4, 4, PixelFormat::grey);
    EXPECT_FALSE(convertBGRAToI420(grey->view(), {luma.data(), 4, u.data(), 2, v.data(), 2, 4, 4}));
}

// White with a one-pixel dark column at x = `column`.
std::shared_ptr<PixelBuffer> columnOnWhite(int width, int height, int column, std::uint8_t alpha) {
    auto pixels = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = pixels->row(y) + 4 * x;
            // The column is 0 in all three colour bytes and every other pixel is 255, so every
            // pixel is grey.
            const std::uint8_t level = x == column ? 0 : 255;
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = alpha;
        }
    }
    return pixels;
}

int darkestBlue(const PixelBuffer& pixels) {
    int darkest = 255;
    for (int y = 0; y < pixels.height(); ++y) {
        // Blue is the first byte of a BGRA pixel. The pictures are grey, so blue stands for all
        // three colours.
        for (int x = 0; x < pixels.width(); ++x) darkest = std::min<int>(darkest, pixels.row(y)[4 * x]);
    }
    return darkest;
}

// A one-pixel line survives any shrink as a lighter line, at integer and fractional ratios alike,
// and the fourth byte does not change the colours.
TEST(YUVConversion, ResamplingKeepsOnePixelLinesAtEveryRatio) {
    struct Case {
        int width, target;
    };
    // Heights go 64 to 16 throughout. 1920 to 480 halves twice exactly. 1920 to 640 and 1366 to
    // 455 halve once, then filter bilinearly. 1000 to 999 only filters bilinearly, and 333 to 1000
    // enlarges.
    for (const Case item : {Case{1920, 480}, Case{1920, 640}, Case{1366, 455}, Case{1000, 999}, Case{333, 1000}}) {
        // Two neighbouring columns put the line on both an even and an odd position within the 2x2
        // blocks, for example 640 and 641 when the width is 1920.
        for (int column : {item.width / 3, item.width / 3 + 1}) {
            int darkest[2] = {0, 0};
            for (int pass = 0; pass < 2; ++pass) {
                // Pass 0 writes opaque alpha and pass 1 writes zero alpha; the two results must
                // not differ.
                const auto source = columnOnWhite(item.width, 64, column, pass == 0 ? 255 : 0);
                auto target = PixelBuffer::create(item.target, 16);
                ASSERT_TRUE(resampleBGRA(source->view(), target->mutableView()));
                darkest[pass] = darkestBlue(*target);
            }
            // At a shrink by s the column's share of an output pixel is about 1/s.
            const double share = std::min(1.0, static_cast<double>(item.target) / item.width);
            // At 1920 to 480 the share is 0.25, so the bound is 255 - 0.5 * 0.25 * 255 = 223.125.
            // When enlarging, the share is capped at 1, so the bound is 127.5.
            EXPECT_LE(darkest[0], 255 - 0.5 * share * 255) << item.width << " to " << item.target << ", column " << column;
            EXPECT_EQ(darkest[0], darkest[1]) << item.width << " to " << item.target;
        }
    }
    auto grey = PixelBuffer::create(8, 8, PixelFormat::grey);
    auto target = PixelBuffer::create(4, 4);
    EXPECT_FALSE(resampleBGRA(grey->view(), target->mutableView()));
}

}  // namespace
}  // namespace halvex
