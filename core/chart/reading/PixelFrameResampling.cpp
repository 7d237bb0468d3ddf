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
        ImageView source = frame.view();
        if (!source.isUsable()) return std::nullopt;
        source.format = PixelFormat::bgra;
        const auto target = PixelBuffer::create(static_cast<int>(width), static_cast<int>(height));
        BGRAScaler scaler;
        if (!scaler.scale(source, *target, target->view().bounds())) return std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * 4));
        for (int y = 0; y < target->height(); ++y) {
            std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width * 4);
            std::memcpy(row, target->row(y), static_cast<std::size_t>(width * 4));
            for (std::int64_t x = 0; x < width; ++x) row[x * 4 + 3] = 255;
        }
        return PixelFrame::fromBytes(width, height, std::move(bytes), frame.channelOrder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace halvex
