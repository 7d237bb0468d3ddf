/*
 * Resamples BGRA pixels with libswscale into a rectangle of a destination buffer. placement works
 * out a centred rectangle that keeps the source's aspect ratio, and scaled and fitted build new
 * buffers on top of scale. scale checks the view, its format, the rectangle's area and its bounds
 * before writing anything. Equal sizes are copied row by row; other sizes go through the swscale
 * context cached in context_, with area filtering when shrinking and bilinear filtering otherwise.
 */
#include "core/imaging/BGRAScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvex {

PixelRect BGRAScaler::placement(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t width,
                                std::int64_t height) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return {};
    // The smaller ratio makes both sides fit. For example, 400 x 100 into 64 x 64 gives min(0.16,
    // 0.64) = 0.16, so the image lands as 64 x 16.
    const double factor = std::min(static_cast<double>(width) / static_cast<double>(sourceWidth),
                                   static_cast<double>(height) / static_cast<double>(sourceHeight));
    // The lower bound of 1 keeps a very thin source from shrinking to nothing. The upper bound
    // stops rounding from pushing a side past the box.
    const std::int64_t fittedWidth =
        std::clamp<std::int64_t>(std::llround(static_cast<double>(sourceWidth) * factor), 1, width);
    const std::int64_t fittedHeight =
        std::clamp<std::int64_t>(std::llround(static_cast<double>(sourceHeight) * factor), 1, height);
    // Integer halving puts an odd leftover pixel on the right or bottom side. In the 64 x 16
    // example, (64 - 16) / 2 = 24, so the image spans rows 24 to 40.
    return PixelRect::fromOrigin((width - fittedWidth) / 2, (height - fittedHeight) / 2, fittedWidth, fittedHeight);
}

bool BGRAScaler::scale(const ImageView& source, PixelBuffer& destination, const PixelRect& target) {
    // Every check comes before the first write, so a bad rectangle returns false instead of
    // writing outside the buffer.
    if (!source.isUsable() || source.format != PixelFormat::bgra || !target.hasArea() ||
        !destination.view().bounds().contains(target)) {
        return false;
    }
    const auto targetWidth = static_cast<int>(target.width());
    const auto targetHeight = static_cast<int>(target.height());
    // output points at the target's top-left pixel, at 4 bytes per pixel.
    std::uint8_t* output = destination.row(static_cast<int>(target.minY)) + static_cast<std::size_t>(target.minX) * 4;
    // Equal sizes need no resampling. Each row is copied using its own side's stride, so padded
    // rows on either side are handled.
    if (source.width == target.width() && source.height == target.height()) {
        for (std::int64_t y = 0; y < source.height; ++y) {
            std::memcpy(output + static_cast<std::size_t>(y) * destination.bytesPerRow(), source.row(y),
                        static_cast<std::size_t>(source.width) * 4);
        }
        return true;
    }
    // A source that grows on only one axis counts as enlarging and gets the bilinear filter.
    const bool shrinking = target.width() <= source.width && target.height() <= source.height;
    // The cached context is given back when the sizes match, else freed and replaced.
    context_.reset(sws_getCachedContext(context_.release(), static_cast<int>(source.width),
                                        static_cast<int>(source.height), AV_PIX_FMT_BGRA, targetWidth, targetHeight,
                                        AV_PIX_FMT_BGRA, shrinking ? SWS_AREA : SWS_BILINEAR, nullptr, nullptr,
                                        nullptr));
    // On failure context_ is left empty, so the next call builds a fresh context.
    if (!context_) return false;
    // Packed BGRA uses a single plane, so only the first entry of each array is set.
    const std::uint8_t* sourcePlanes[4] = {source.bytes, nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {static_cast<int>(source.bytesPerRow), 0, 0, 0};
    std::uint8_t* targetPlanes[4] = {output, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {static_cast<int>(destination.bytesPerRow()), 0, 0, 0};
    // sws_scale returns the number of output rows it wrote, so success means exactly targetHeight
    // rows.
    return sws_scale(context_.get(), sourcePlanes, sourceStrides, 0, static_cast<int>(source.height), targetPlanes,
                     targetStrides) == targetHeight;
}

std::shared_ptr<PixelBuffer> BGRAScaler::scaled(const PixelBuffer& source, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto image = PixelBuffer::create(width, height);
    // The target is the whole image, so the source is stretched to exactly width x height.
    if (!scale(source.view(), *image, image->view().bounds())) return nullptr;
    return image;
}

std::shared_ptr<PixelBuffer> BGRAScaler::fitted(const PixelBuffer& source, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto image = PixelBuffer::create(width, height);
    // Only alpha is set here. scale writes inside the placement only, so the border keeps the
    // colour bytes create gave it, with alpha forced to 0xFF.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image->row(y);
        for (int x = 0; x < width; ++x) row[x * 4 + 3] = 0xFF;
    }
    const auto target = placement(source.width(), source.height(), width, height);
    if (!scale(source.view(), *image, target)) return nullptr;
    return image;
}

}  // namespace halvex
