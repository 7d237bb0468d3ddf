#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/media/PixelFormat.h"
#include "core/media/PixelRect.h"

namespace halvex {

// A borrowed view of an image's pixels: `height` rows `bytesPerRow` apart, rows from the top. The
// bytes belong to whoever made the view and must outlive every use of it. `ImageView` reads,
// `MutableImageView` may also write (a cursor drawn over captured pixels); a mutable view converts
// to a read-only one.
template <typename Byte>
struct BasicImageView {
    static_assert(std::is_same_v<std::remove_const_t<Byte>, std::uint8_t>);

    Byte* bytes = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytesPerRow = 0;
    PixelFormat format = PixelFormat::bgra;

    BasicImageView() = default;
    BasicImageView(Byte* pixels, std::int64_t viewWidth, std::int64_t viewHeight, std::int64_t rowBytes,
                   PixelFormat pixelFormat)
        : bytes(pixels), width(viewWidth), height(viewHeight), bytesPerRow(rowBytes), format(pixelFormat) {}
    template <typename Other, typename = std::enable_if_t<std::is_const_v<Byte> && !std::is_const_v<Other>>>
    BasicImageView(const BasicImageView<Other>& view)  // NOLINT: a writable view may be read
        : bytes(view.bytes), width(view.width), height(view.height), bytesPerRow(view.bytesPerRow),
          format(view.format) {}

    std::int64_t bytesPerPixel() const { return halvex::bytesPerPixel(format); }
    // True when the view is non-empty, of a known format, and its rows are long enough for its width.
    bool isUsable() const {
        return bytes != nullptr && width > 0 && height > 0 && bytesPerPixel() > 0 &&
               bytesPerRow >= width * bytesPerPixel();
    }
    explicit operator bool() const { return bytes != nullptr; }
    PixelRect bounds() const { return {0, 0, width, height}; }

    Byte* row(std::int64_t y) const { return bytes + static_cast<std::ptrdiff_t>(y * bytesPerRow); }
    Byte* pixel(std::int64_t x, std::int64_t y) const { return row(y) + x * bytesPerPixel(); }

    // The pixels of `rect`, which must lie inside this view.
    BasicImageView cropped(const PixelRect& rect) const {
        return {pixel(rect.minX, rect.minY), rect.width(), rect.height(), bytesPerRow, format};
    }
};

using ImageView = BasicImageView<const std::uint8_t>;
using MutableImageView = BasicImageView<std::uint8_t>;

}  // namespace halvex
