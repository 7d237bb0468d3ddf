/*
 * Turns one 32-bit BGRA capture into the analysis frame the chart readers use. workingFrame checks
 * the view and picks an integer factor from the capture's long and short sides. It box-averages
 * into a tightly packed RGBA frame and resamples that frame when its longer side still exceeds the
 * maximum. The full-resolution capture is fetched through a callback only when the analysis frame
 * differs from it, so the two public entry points differ only in whether that capture is copied or
 * shared.
 */
#include "core/chart/reading/ChartWorkingFrame.h"

#include "core/chart/reading/PixelFrameResampling.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/media/PixelBuffer.h"
#include "core/support/HalvexNativeError.h"

namespace halvex {

namespace {

constexpr const char* kFormatMessage = "Chart analysis needs 32BGRA capture frames; the stream delivered '{}'.";
constexpr const char* kNoBaseAddressMessage = "Chart analysis could not read the capture frame (no base address).";
constexpr const char* kUnusableFrameMessage =
    "Chart analysis received an unusable capture frame ({}x{}, {} bytes per row).";
constexpr const char* kBuildMessage = "Chart analysis could not build a {}x{} working image.";

// The code as its four characters when all are printable ASCII, else as a decimal number, so an
// unexpected format can still be told apart in a client's error text.
std::string describedFormatCode(std::uint32_t code) {
    std::string characters;
    // Reads the most significant byte first, so the characters come out in the order they are
    // packed; a single unprintable byte switches the whole code to decimal.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((code >> shift) & 0xFFu);
        if (byte < 0x20 || byte > 0x7E) return std::to_string(code);
        characters += static_cast<char>(byte);
    }
    return characters;
}

// Every output pixel is the truncated mean of the f × f capture pixels it covers (clipped at the
// edges), written R, G, B, 255 from the capture's B, G, R, A bytes.
std::vector<std::uint8_t> boxAveraged(const ImageView& capture, std::int64_t factor, std::int64_t width,
                                      std::int64_t height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width * height * 4));
    // With no reduction each pixel is only reordered and made opaque, and rows are read through
    // the view so that its row padding is skipped.
    if (factor == 1) {
        for (std::int64_t y = 0; y < height; ++y) {
            const std::uint8_t* source = capture.row(y);
            std::uint8_t* target = out.data() + static_cast<std::size_t>(y * width * 4);
            for (std::int64_t x = 0; x < width; ++x, source += 4, target += 4) {
                target[0] = source[2];
                target[1] = source[1];
                target[2] = source[0];
                target[3] = 255;
            }
        }
        return out;
    }
    // Holds one running sum per channel and output column; it is reset for each output row, so all
    // capture rows of a block are added before any average is written.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(width * 3));
    for (std::int64_t oy = 0; oy < height; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const std::int64_t minY = oy * factor;
        const std::int64_t maxY = std::min(minY + factor, capture.height);
        for (std::int64_t y = minY; y < maxY; ++y) {
            const std::uint8_t* row = capture.row(y);
            for (std::int64_t ox = 0; ox < width; ++ox) {
                const std::int64_t minX = ox * factor;
                const std::int64_t maxX = std::min(minX + factor, capture.width);
                std::uint32_t* sum = sums.data() + ox * 3;
                for (const std::uint8_t* pixel = row + minX * 4; pixel < row + maxX * 4; pixel += 4) {
                    sum[0] += pixel[0];
                    sum[1] += pixel[1];
                    sum[2] += pixel[2];
                }
            }
        }
        std::uint8_t* target = out.data() + static_cast<std::size_t>(oy * width * 4);
        for (std::int64_t ox = 0; ox < width; ++ox, target += 4) {
            const std::int64_t minX = ox * factor;
            // The block's pixel count as the loops bounded it; with factor 2 this is 4, so blues
            // 0+1+2+4 truncate to 1.
            const auto count = static_cast<std::uint32_t>((std::min(minX + factor, capture.width) - minX) * (maxY - minY));
            const std::uint32_t* sum = sums.data() + ox * 3;
            // The sums are written back swapped: capture byte 2 (red) goes first and byte 0 (blue)
            // goes third.
            target[0] = static_cast<std::uint8_t>(sum[2] / count);
            target[1] = static_cast<std::uint8_t>(sum[1] / count);
            target[2] = static_cast<std::uint8_t>(sum[0] / count);
            target[3] = 255;
        }
    }
    return out;
}

// `keptSource` gives the capture at full resolution when the working frame keeps it.
ChartWorkingFrame workingFrame(const ImageView& capture, std::int64_t minDimension, std::int64_t maxDimension,
                               std::int64_t shortDimension, const std::function<PixelFrame()>& keptSource) {
    // The capture path hands over an unlocked, already mapped view, so unlike a locked platform
    // buffer there is nothing to release on the way out.
    if (capture.format != PixelFormat::bgra) {
        throw HalvexNativeError::invalidPayload(
            fmt::format(kFormatMessage, describedFormatCode(static_cast<std::uint32_t>(capture.format))));
    }
    // Checked after the format, so a wrong format is reported even for a view with no pixels.
    if (capture.bytes == nullptr) throw HalvexNativeError::invalidPayload(kNoBaseAddressMessage);
    // Rows may carry padding but must hold at least width × 4 bytes; zero or negative sizes are
    // refused before any size is derived from them.
    if (capture.width <= 0 || capture.height <= 0 || capture.bytesPerRow < capture.width * 4) {
        throw HalvexNativeError::invalidPayload(
            fmt::format(kUnusableFrameMessage, capture.width, capture.height, capture.bytesPerRow));
    }

    const std::int64_t longer = std::max(capture.width, capture.height);
    const std::int64_t shorter = std::min(capture.width, capture.height);
    // Takes the smaller of the two floored ratios, and at least 1; the divisors are clamped to 1,
    // so a zero argument cannot divide by zero. With 1920 and 1000, 5120 × 2880 gives min(2, 2) =
    // 2, while 3000 × 3000 gives min(1, 3) = 1.
    const std::int64_t factor = std::max<std::int64_t>(
        1, std::min(longer / std::max<std::int64_t>(minDimension, 1), shorter / std::max<std::int64_t>(shortDimension, 1)));
    const std::int64_t reducedWidth = std::max<std::int64_t>(1, capture.width / factor);
    const std::int64_t reducedHeight = std::max<std::int64_t>(1, capture.height / factor);
    const std::int64_t reducedLonger = std::max(reducedWidth, reducedHeight);
    // Resampling only shrinks: a maxDimension of 0 or less, or a reduced frame already within it,
    // leaves the frame as reduced.
    const bool resamples = maxDimension > 0 && maxDimension < reducedLonger;

    ChartWorkingFrame working;
    working.sourceWidth = capture.width;
    working.sourceHeight = capture.height;
    working.downscaleFactor = factor;
    const bool keepsSource = factor > 1 || resamples;
    // Fetched before the analysis frame is built, and only when that frame will differ from the
    // capture.
    if (keepsSource) working.sourceFrame = keptSource();

    try {
        working.pixelFrame = PixelFrame::fromBytes(reducedWidth, reducedHeight,
                                                   boxAveraged(capture, factor, reducedWidth, reducedHeight));
    } catch (const std::bad_alloc&) {
        throw HalvexNativeError::invalidPayload(fmt::format(kBuildMessage, reducedWidth, reducedHeight));
    }

    if (resamples) {
        // One ratio for both sides keeps the aspect: 3000 × 1000 with a maximum of 2560 gives 2560
        // × llround(853.33) = 853.
        const double scale = static_cast<double>(maxDimension) / static_cast<double>(reducedLonger);
        const auto targetWidth =
            std::max<std::int64_t>(1, std::llround(scale * static_cast<double>(reducedWidth)));
        const auto targetHeight =
            std::max<std::int64_t>(1, std::llround(scale * static_cast<double>(reducedHeight)));
        // When resampledFrame gives nothing, the box-averaged frame remains the analysis frame.
        if (auto frame = resampledFrame(working.pixelFrame, targetWidth, targetHeight)) working.pixelFrame = std::move(*frame);
    }
    // With neither reduction nor resampling, the analysis frame has the capture's size and also
    // serves as sourceFrame.
    if (!keepsSource) working.sourceFrame = working.pixelFrame;
    return working;
}

}  // namespace

ChartWorkingFrame makeWorkingFrame(const ImageView& capture, std::int64_t minDimension, std::int64_t maxDimension,
                                   std::int64_t shortDimension) {
    // The lambda captures the view by reference; workingFrame calls it before returning, while the
    // view is still alive.
    return workingFrame(capture, minDimension, maxDimension, shortDimension,
                        [&] { return PixelFrame::copyOf(capture); });
}

ChartWorkingFrame makeWorkingFrame(const std::shared_ptr<const PixelBuffer>& capture, std::int64_t minDimension,
                                   std::int64_t maxDimension, std::int64_t shortDimension) {
    // Refused with the same message as a view without a base address, before view() is called on
    // the null pointer.
    if (!capture) throw HalvexNativeError::invalidPayload(kNoBaseAddressMessage);
    return workingFrame(capture->view(), minDimension, maxDimension, shortDimension,
                        [&] { return PixelFrame::sharing(capture); });
}

}  // namespace halvex
