#include "core/chart/reading/PixelFrameResampling.h"

#include <cstring>
#include <exception>

#include "core/imaging/BGRAScaler.h"

namespace halvex {

// The frame drawn at `width` × `height`, or nothing when the resampler fails. The scaler moves
// every byte of a pixel the same way whatever the channels mean, so the rgba bytes travel under
// its BGRA label and come back in their own order.
std::optional<PixelFrame> resampledFrame(const PixelFrame& frame, std::int64_t width, std::int64_t height) {
    try {
        const ImageView source{frame.rgba.data(), frame.width, frame.height, frame.width * 4, PixelFormat::bgra};
        const auto target = PixelBuffer::create(static_cast<int>(width), static_cast<int>(height));
        BGRAScaler scaler;
        if (!scaler.scale(source, *target, target->view().bounds())) return std::nullopt;
        PixelFrame out;
        out.width = width;
        out.height = height;
        out.channelOrder = frame.channelOrder;
        out.rgba.resize(static_cast<std::size_t>(width * height * 4));
        for (int y = 0; y < target->height(); ++y) {
            std::uint8_t* row = out.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width * 4);
            std::memcpy(row, target->row(y), static_cast<std::size_t>(width * 4));
            for (std::int64_t x = 0; x < width; ++x) row[x * 4 + 3] = 255;
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace halvex
