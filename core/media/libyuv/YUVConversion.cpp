/*
 * Converts BGRA views to I420 planes and shrinks or enlarges them with libyuv. convertBGRAToI420
 * checks the view and the plane pointers, then makes one ARGBToI420 call. resampleBGRA first
 * halves the picture with a box filter, using two scratch buffers in turn, until it is within
 * twice the target. It then makes one last ARGBScale straight into the destination. Both functions
 * return false without calling libyuv on a view they refuse, and return true only when libyuv
 * reports 0.
 */
#include "core/media/libyuv/YUVConversion.h"

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <vector>

namespace halvex {
namespace {

bool isBGRA(const ImageView& view) { return view.isUsable() && view.format == PixelFormat::bgra; }

// libyuv takes sizes and strides as int, so the 64-bit view fields are cast as they are.
int narrow(std::int64_t value) { return static_cast<int>(value); }

}  // namespace

bool convertBGRAToI420(const ImageView& source, const I420Planes& destination) {
    if (!isBGRA(source) || source.width != destination.width || source.height != destination.height) return false;
    // Only the plane pointers are checked here; the strides and the planes' sizes are passed to
    // libyuv unchecked.
    if (!destination.y || !destination.u || !destination.v) return false;
    // libyuv's "ARGB" is the little-endian word, so the bytes in memory are B, G, R, A.
    return libyuv::ARGBToI420(source.bytes, narrow(source.bytesPerRow), destination.y, destination.yStride,
                              destination.u, destination.uStride, destination.v, destination.vStride,
                              narrow(source.width), narrow(source.height)) == 0;
}

bool resampleBGRA(const ImageView& source, const MutableImageView& destination) {
    if (!isBGRA(source) || !destination.isUsable() || destination.format != PixelFormat::bgra) return false;
    ImageView current = source;
    // The two buffers take turns: each halving reads through `current`, which points into the
    // buffer written last, and writes into the other one. This means a buffer is never resized
    // while it is being read.
    std::vector<std::uint8_t> halves[2];
    int next = 0;
    // Halving goes on only while both sides are at least twice the target. For example, 1920x64 to
    // 640x16 halves once to 960x32, then stops because 960 < 1280. 333 to 1000 never halves and
    // goes straight to the final step.
    while (current.width >= 2 * destination.width && current.height >= 2 * destination.height) {
        const std::int64_t width = current.width / 2;
        const std::int64_t height = current.height / 2;
        auto& bytes = halves[next];
        bytes.resize(static_cast<std::size_t>(width * height * 4));
        // An exact halving: the box filter averages each 2x2 block.
        if (libyuv::ARGBScale(current.bytes, narrow(current.bytesPerRow), narrow(current.width & ~std::int64_t{1}),
                              narrow(current.height & ~std::int64_t{1}), bytes.data(), narrow(width * 4), narrow(width),
                              narrow(height), libyuv::kFilterBox) != 0) {
            return false;
        }
        // The halved pixels are tightly packed, so the row stride is width * 4.
        current = ImageView(bytes.data(), width, height, width * 4, PixelFormat::bgra);
        next = 1 - next;
    }
    // Halving can land exactly on the target, as 1920 to 480 does after two steps. In that case
    // the last step copies unfiltered instead of filtering at ratio 1.
    const bool sameSize = current.width == destination.width && current.height == destination.height;
    return libyuv::ARGBScale(current.bytes, narrow(current.bytesPerRow), narrow(current.width), narrow(current.height),
                             destination.bytes, narrow(destination.bytesPerRow), narrow(destination.width),
                             narrow(destination.height), sameSize ? libyuv::kFilterNone : libyuv::kFilterBilinear) == 0;
}

}  // namespace halvex
