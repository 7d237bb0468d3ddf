#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "core/capture/x11/X11CursorOverlay.h"

namespace halvex::x11 {
namespace {

using Pixel = std::array<int, 4>;

// A B, G, R, X frame of one colour, its rows padded.
struct Frame {
    Frame(int width, int height, Pixel colour) : rowBytes(static_cast<std::size_t>(width) * 4 + 8) {
        bytes.assign(rowBytes * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 4; ++c) bytes[static_cast<std::size_t>(y) * rowBytes + x * 4 + c] = static_cast<std::uint8_t>(colour[c]);
            }
        }
        view = {bytes.data(), width, height, static_cast<std::int64_t>(rowBytes), PixelFormat::bgra};
    }
    std::size_t rowBytes;
    std::vector<std::uint8_t> bytes;
    MutableImageView view;
};

Pixel at(const ImageView& view, int x, int y) {
    const std::uint8_t* pixel = view.pixel(x, y);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

TEST(CursorBlending, BlendsPremultipliedPixelsAndClipsToTheFrame) {
    // A 2 x 2 cursor: opaque white, half-transparent black, transparent, premultiplied half red.
    const std::uint32_t cursor[] = {0xFFFFFFFF, 0x80000000, 0x00000000, 0x80800000};
    struct Case {
        int left;
        int top;
        std::vector<std::pair<std::array<int, 2>, Pixel>> expected;  // view pixel and its value
    };
    const Pixel grey{100, 100, 100, 0};
    const Case cases[] = {
        {1, 1, {{{1, 1}, {255, 255, 255, 0}}, {{2, 1}, {50, 50, 50, 0}}, {{1, 2}, grey}, {{2, 2}, {50, 50, 178, 0}}, {{0, 0}, grey}}},
        {-1, -1, {{{0, 0}, {50, 50, 178, 0}}, {{1, 1}, grey}}},  // only the cursor's last pixel is inside
        {3, 3, {{{3, 3}, {255, 255, 255, 0}}, {{2, 2}, grey}}},   // clipped at the right and bottom
        {4, 0, {{{3, 0}, grey}, {{3, 1}, grey}}},                // wholly outside
    };
    for (const auto& item : cases) {
        Frame frame(4, 4, grey);
        blendPremultipliedARGB(cursor, 2, 2, item.left, item.top, frame.view);
        for (const auto& [position, value] : item.expected) {
            EXPECT_EQ(at(frame.view, position[0], position[1]), value)
                << "cursor at " << item.left << "," << item.top << ", pixel " << position[0] << "," << position[1];
        }
    }
}

}  // namespace
}  // namespace halvex::x11
