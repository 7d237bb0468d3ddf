/*
 * Tests makeWorkingFrame on synthetic captures: the factor and resampling for the watcher's
 * arguments, the exact box average and channel swap on tiny frames, the sharing of a captured
 * buffer, and the error text for each refused view. Capture builds padded BGRA rows whose padding
 * and alpha hold values the output must never show, so reading past a row or copying an alpha byte
 * shows up as a wrong pixel.
 */
#include "core/chart/reading/ChartWorkingFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/support/HalvexNativeError.h"

namespace halvex {
namespace {

// The watcher's arguments.
constexpr std::int64_t kMin = 1920;
constexpr std::int64_t kMax = 2560;
constexpr std::int64_t kShort = 1000;

// A capture of one BGRA colour, rows padded by `padding` bytes.
struct Capture {
    // view points into these bytes, so a copy of a Capture still views the original's pixels.
    std::vector<std::uint8_t> bytes;
    ImageView view;

    Capture(std::int64_t width, std::int64_t height, std::uint8_t blue, std::uint8_t green, std::uint8_t red,
            std::int64_t padding = 0) {
        const std::int64_t rowBytes = width * 4 + padding;
        // Padding is filled with 0xEE and every alpha byte is 0, and neither value may reach the
        // analysis frame, which is opaque and unpadded.
        bytes.assign(static_cast<std::size_t>(rowBytes * height), 0xEE);
        for (std::int64_t y = 0; y < height; ++y) {
            for (std::int64_t x = 0; x < width; ++x) {
                std::uint8_t* pixel = bytes.data() + y * rowBytes + x * 4;
                pixel[0] = blue;
                pixel[1] = green;
                pixel[2] = red;
                pixel[3] = 0;
            }
        }
        view = {bytes.data(), width, height, rowBytes, PixelFormat::bgra};
    }
    // Addresses a pixel through the padded row stride, the same way the view is read.
    std::uint8_t* pixel(std::int64_t x, std::int64_t y) { return bytes.data() + y * view.bytesPerRow + x * 4; }
};

// Returns the four bytes of a pixel in the frame's own channel order.
std::vector<std::uint8_t> pixelAt(const PixelFrame& frame, std::int64_t x, std::int64_t y) {
    const std::uint8_t* pixel = frame.row(y) + x * 4;
    return {pixel, pixel + 4};
}

TEST(ChartWorkingFrameTest, ReducesAndResamplesByTheCaptureSize) {
    // For example, 3839 × 2159 gives 3839 / 1920 = 1, so there is no reduction; it is then
    // resampled by 2560 / 3839 to 2560 × llround(1439.8) = 1440.
    const struct {
        const char* name;
        std::int64_t width;
        std::int64_t height;
        std::int64_t factor;
        std::int64_t analysisWidth;
        std::int64_t analysisHeight;
        bool keepsSource;
    } cases[] = {
        {"2560 is not above the maximum: no reduction, no copy", 2560, 1440, 1, 2560, 1440, false},
        {"5K halves and keeps the capture", 5120, 2880, 2, 2560, 1440, true},
        {"4K halves to 1920", 3840, 2160, 2, 1920, 1080, true},
        {"a square 3000 is too short to reduce, so it is resampled", 3000, 3000, 1, 2560, 2560, true},
        {"a wide strip is resampled with its aspect kept", 3000, 1000, 1, 2560, 853, true},
        {"just below twice the minimum stays whole", 3839, 2159, 1, 2560, 1440, true},
    };
    for (const auto& c : cases) {
        // Every case carries 16 bytes of row padding, which reduction and resampling must skip.
        Capture capture(c.width, c.height, 10, 120, 200, 16);
        const ChartWorkingFrame working = makeWorkingFrame(capture.view, kMin, kMax, kShort);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(working.downscaleFactor, c.factor);
        EXPECT_EQ(working.sourceWidth, c.width);
        EXPECT_EQ(working.sourceHeight, c.height);
        EXPECT_EQ(working.pixelFrame.width, c.analysisWidth);
        EXPECT_EQ(working.pixelFrame.height, c.analysisHeight);
        EXPECT_EQ(working.pixelFrame.channelOrder, PixelFrame::ChannelOrder::rgba);
        ASSERT_EQ(working.pixelFrame.byteCount(), static_cast<std::size_t>(c.analysisWidth * c.analysisHeight * 4));
        // Resampling may round a channel by a step or two; the alpha byte is always opaque.
        const auto centre = pixelAt(working.pixelFrame, c.analysisWidth / 2, c.analysisHeight / 2);
        // Byte 0 of the analysis frame is red: the capture's 200, held in its third byte, moves to
        // the front.
        EXPECT_LE(std::abs(centre[0] - 200), 2);
        EXPECT_LE(std::abs(centre[1] - 120), 2);
        EXPECT_LE(std::abs(centre[2] - 10), 2);
        EXPECT_EQ(centre[3], 255);
        // A kept source is the capture in BGRA order and equals a copy of the padded view;
        // otherwise the analysis frame serves as both.
        if (c.keepsSource) {
            EXPECT_EQ(working.sourceFrame, PixelFrame::copyOf(capture.view));
            EXPECT_EQ(working.sourceFrame.channelOrder, PixelFrame::ChannelOrder::bgra);
        } else {
            EXPECT_EQ(working.sourceFrame, working.pixelFrame);
        }
        // image() must view the analysis frame's own bytes, with the frame's size and rgba format.
        const ImageView image = working.image();
        EXPECT_EQ(image.bytes, working.pixelFrame.row(0));
        EXPECT_EQ(image.width, c.analysisWidth);
        EXPECT_EQ(image.format, PixelFormat::rgba);
    }
}

TEST(ChartWorkingFrameTest, BoxAverageIsTheTruncatedMeanOfEachBlockInRGBOrder) {
    // 5 × 3 with factor 2 (5 / 2 and 3 / 1, the smaller wins): 2 × 1 blocks, the last column and
    // row are left out; the row padding holds bytes that must not be read.
    Capture capture(5, 3, 0, 0, 0, 8);
    // Rows 0 and 1 carry the averaged values; the 255 in column 4 and in row 2 would raise a
    // block's blue if the left-out column or row were read.
    const std::uint8_t blues[2][5] = {{0, 1, 10, 20, 255}, {2, 4, 30, 41, 255}};
    for (std::int64_t y = 0; y < 2; ++y) {
        for (std::int64_t x = 0; x < 5; ++x) {
            capture.pixel(x, y)[0] = blues[y][x];
            capture.pixel(x, y)[1] = static_cast<std::uint8_t>(100 + x);
            capture.pixel(x, y)[2] = static_cast<std::uint8_t>(200 + y);
        }
    }
    for (std::int64_t x = 0; x < 5; ++x) capture.pixel(x, 2)[0] = 255;

    // Arguments 2, 0 and 1 force factor 2 on this tiny frame, and a maximum of 0 turns resampling
    // off.
    const ChartWorkingFrame working = makeWorkingFrame(capture.view, 2, 0, 1);
    EXPECT_EQ(working.downscaleFactor, 2);
    ASSERT_EQ(working.pixelFrame.width, 2);
    ASSERT_EQ(working.pixelFrame.height, 1);
    // Block 0: blue (0+1+2+4)/4 = 1, green (100+101)*2/4 = 100, red (200*2+201*2)/4 = 200.
    // Block 1: blue (10+20+30+41)/4 = 25, green 102, red 200.
    EXPECT_EQ(working.pixelFrame, PixelFrame::fromBytes(2, 1, {200, 100, 1, 255, 200, 102, 25, 255}));
    // A reduction keeps the full 5 × 3 capture, with its padding removed, as the byte count shows.
    EXPECT_EQ(working.sourceFrame, PixelFrame::copyOf(capture.view));
    EXPECT_EQ(working.sourceFrame.byteCount(), 5u * 3u * 4u);
}

TEST(ChartWorkingFrameTest, UnreducedFrameSwapsToRGBWithoutPaddingOrAlpha) {
    Capture capture(3, 2, 0, 0, 0, 4);
    for (std::int64_t y = 0; y < 2; ++y) {
        for (std::int64_t x = 0; x < 3; ++x) {
            std::uint8_t* pixel = capture.pixel(x, y);
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(10 + y);
            pixel[2] = static_cast<std::uint8_t>(20 + x + y);
        }
    }
    // At 3 × 2 both ratios are 0, so the factor is clamped to 1 and the frame is under the
    // maximum: only the byte order changes, and the analysis frame is also the source.
    const ChartWorkingFrame working = makeWorkingFrame(capture.view, kMin, kMax, kShort);
    EXPECT_EQ(working.downscaleFactor, 1);
    // Pixel (0, 0) was written as B 0, G 10, R 20 and reads back as 20, 10, 0, 255.
    EXPECT_EQ(working.pixelFrame, PixelFrame::fromBytes(3, 2, {20, 10, 0, 255, 21, 10, 1, 255, 22, 10, 2, 255,  //
                                                                21, 11, 0, 255, 22, 11, 1, 255, 23, 11, 2, 255}));
    EXPECT_EQ(working.sourceFrame, working.pixelFrame);
}

TEST(ChartWorkingFrameTest, ACapturedBufferIsKeptAndReadInPlaceNotCopied) {
    // A 4K buffer halves with the watcher's arguments, so the working frame keeps it as its
    // source.
    const std::shared_ptr<PixelBuffer> capture = PixelBuffer::create(3840, 2160);
    const MutableImageView pixels = capture->mutableView();
    for (std::int64_t y = 0; y < pixels.height; ++y) {
        std::uint8_t* row = pixels.bytes + y * pixels.bytesPerRow;
        for (std::int64_t x = 0; x < pixels.width; ++x) {
            // Blue holds x truncated to 8 bits, so column 300 holds 44.
            row[x * 4] = static_cast<std::uint8_t>(x);
            row[x * 4 + 1] = static_cast<std::uint8_t>(y);
            row[x * 4 + 2] = 200;
        }
    }
    std::weak_ptr<PixelBuffer> released = capture;
    {
        const ChartWorkingFrame working = makeWorkingFrame(std::shared_ptr<const PixelBuffer>(capture), kMin, kMax, kShort);
        EXPECT_EQ(working.downscaleFactor, 2);
        // The source has the buffer's base address and stride, so it shares the pixels rather than
        // copying them.
        EXPECT_EQ(working.sourceFrame.view().bytes, capture->view().bytes);
        EXPECT_EQ(working.sourceFrame.bytesPerRow(), capture->view().bytesPerRow);
        EXPECT_EQ(working.sourceFrame, PixelFrame::copyOf(capture->view()));
        // At pixel (300, 7), red is 200, green is 7 and blue is 300 mod 256 = 44, each read back
        // over 255.
        EXPECT_EQ(working.sourceFrame.color(300, 7), (PixelFrame::RGB{200 / 255.0, 7 / 255.0, 44 / 255.0}));
        // The view overload copies the pixels instead, yet its result compares equal to the shared
        // one.
        EXPECT_EQ(makeWorkingFrame(capture->view(), kMin, kMax, kShort), working);
    }
    EXPECT_EQ(released.use_count(), 1);  // the working frame let go of the capture with itself
    try {
        makeWorkingFrame(std::shared_ptr<const PixelBuffer>(), kMin, kMax, kShort);
        ADD_FAILURE() << "a missing buffer was read";
    } catch (const HalvexNativeError& error) {
        EXPECT_EQ(error, HalvexNativeError::invalidPayload(
                             "Chart analysis could not read the capture frame (no base address)."));
    }
}

TEST(ChartWorkingFrameTest, RefusesFramesItCannotRead) {
    // Ten rows of 40 bytes hold exactly a 10 × 10 BGRA frame, so only each view's own fields make
    // it unusable.
    std::vector<std::uint8_t> bytes(40 * 10, 0);
    const struct {
        const char* name;
        ImageView view;
        std::string message;
    } cases[] = {
        {"bi-planar video", {bytes.data(), 10, 10, 40, static_cast<PixelFormat>(0x34323076)},
         "Chart analysis needs 32BGRA capture frames; the stream delivered '420v'."},
        {"RGBA is not BGRA", {bytes.data(), 10, 10, 40, PixelFormat::rgba},
         "Chart analysis needs 32BGRA capture frames; the stream delivered 'RGBA'."},
        {"an unprintable byte gives the decimal code", {bytes.data(), 10, 10, 40, static_cast<PixelFormat>(0x42475200)},
         "Chart analysis needs 32BGRA capture frames; the stream delivered '1111970304'."},
        {"the format is checked before the pixels", {nullptr, 10, 10, 40, static_cast<PixelFormat>(0x34323076)},
         "Chart analysis needs 32BGRA capture frames; the stream delivered '420v'."},
        {"no pixels", {nullptr, 10, 10, 40, PixelFormat::bgra},
         "Chart analysis could not read the capture frame (no base address)."},
        {"rows too short", {bytes.data(), 10, 10, 39, PixelFormat::bgra},
         "Chart analysis received an unusable capture frame (10x10, 39 bytes per row)."},
        {"no width", {bytes.data(), 0, 10, 40, PixelFormat::bgra},
         "Chart analysis received an unusable capture frame (0x10, 40 bytes per row)."},
        {"negative height", {bytes.data(), 10, -1, 40, PixelFormat::bgra},
         "Chart analysis received an unusable capture frame (10x-1, 40 bytes per row)."},
    };
    // Each view must throw the HalvexNativeError with its exact message; a normal return counts as
    // a failure.
    for (const auto& c : cases) {
        try {
            makeWorkingFrame(c.view, kMin, kMax, kShort);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const HalvexNativeError& error) {
            EXPECT_EQ(error, HalvexNativeError::invalidPayload(c.message)) << c.name << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace halvex
