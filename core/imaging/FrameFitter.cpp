#include "core/imaging/FrameFitter.h"

#include <algorithm>
#include <cstring>

#include "core/media/libyuv/YUVConversion.h"
#include "core/media/SourceFit.h"

namespace halvex {
namespace {

constexpr std::uint64_t opaquePair = 0xFF000000FF000000ull;

// Copies `count` pixels and sets their alpha bytes, two pixels a step; `in` may equal `out`.
void copyOpaque(const std::uint8_t* in, std::uint8_t* out, int count) {
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        std::uint64_t pair;
        std::memcpy(&pair, in + x * 4, 8);
        pair |= opaquePair;
        std::memcpy(out + x * 4, &pair, 8);
    }
    if (x < count) {
        std::memmove(out + x * 4, in + x * 4, 3);
        out[x * 4 + 3] = 0xFF;
    }
}

void fillOpaqueBlack(std::uint8_t* out, int count) {
    for (int x = 0; x < count; ++x) {
        out[x * 4 + 0] = 0;
        out[x * 4 + 1] = 0;
        out[x * 4 + 2] = 0;
        out[x * 4 + 3] = 0xFF;
    }
}

}  // namespace

void FrameFitter::paintBorder(PixelBuffer& destination, const PixelRect& placement) {
    const int width = destination.width();
    const auto left = static_cast<int>(placement.minX);
    const auto right = static_cast<int>(placement.maxX);
    for (int y = 0; y < destination.height(); ++y) {
        std::uint8_t* row = destination.row(y);
        if (y < placement.minY || y >= placement.maxY) {
            fillOpaqueBlack(row, width);
            continue;
        }
        fillOpaqueBlack(row, left);
        fillOpaqueBlack(row + static_cast<std::size_t>(right) * 4, width - right);
    }
}

bool FrameFitter::fit(const MutableImageView& source, PixelBuffer& destination) {
    if (!source.isUsable() || source.format != PixelFormat::bgra) return false;
    // The output size is the source's rounded down to even numbers, so a source one pixel wider or
    // taller is common: its last column or row is left out rather than the frame resampled.
    if (fitsWithoutScaling(source.width, source.height, destination.width(), destination.height())) {
        for (int y = 0; y < destination.height(); ++y) {
            copyOpaque(source.row(y), destination.row(y), destination.width());
        }
        placements_[&destination] = destination.view().bounds();
        return true;
    }
    const auto placement = BGRAScaler::placement(source.width, source.height, destination.width(), destination.height());
    if (!placement.hasArea()) return false;
    const auto known = placements_.find(&destination);
    if (known == placements_.end() || !(known->second == placement)) {
        paintBorder(destination, placement);
        placements_[&destination] = placement;
    }
    // The scaler keeps the source's alpha, and the server leaves the fourth byte undefined: set it
    // on whichever side has fewer pixels.
    const bool opaqueAfter = placement.width() * placement.height() < source.width * source.height;
    if (!opaqueAfter) {
        for (std::int64_t y = 0; y < source.height; ++y) {
            std::uint8_t* row = source.row(y);
            copyOpaque(row, row, static_cast<int>(source.width));
        }
    }
    // Shrinking, the common case of a large window, takes libyuv's box halvings; enlarging keeps
    // libswscale's exact bilinear filter (libyuv's leaves a flat colour a level or two darker).
    const bool shrinking = placement.width() <= source.width && placement.height() <= source.height;
    const auto target = destination.mutableView().cropped(placement);
    if (!(shrinking ? resampleBGRA(source, target) : scaler_.scale(source, destination, placement))) {
        placements_.erase(&destination);
        return false;
    }
    if (opaqueAfter) {
        for (auto y = static_cast<int>(placement.minY); y < placement.maxY; ++y) {
            std::uint8_t* row = destination.row(y) + static_cast<std::size_t>(placement.minX) * 4;
            copyOpaque(row, row, static_cast<int>(placement.width()));
        }
    }
    return true;
}

}  // namespace halvex
