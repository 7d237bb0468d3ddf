/*
 * Throttles captured frames to previews spaced by frame time, scales down wide ones, JPEG-encodes
 * and numbers them, and keeps the newest JPEG.
 */
#include "core/capture/engine/PreviewThrottle.h"

#include <algorithm>

#include "core/imaging/JPEGCodec.h"
#include "core/media/libyuv/YUVConversion.h"
#include "core/support/Base64.h"

namespace halvex {

std::optional<CapturePreviewFrame> PreviewThrottle::consider(const PixelBuffer& pixels, double frameTime) {
    if (!enabled_) return std::nullopt;
    // lastPreviewAt_ starts at 0, so a first frame earlier than 0.4 s gets no preview; the negated
    // form also rejects a NaN frame time.
    if (!(frameTime - lastPreviewAt_ >= intervalSeconds)) return std::nullopt;
    // The time is taken before scaling and encoding, so an attempt that fails still uses up the
    // interval.
    lastPreviewAt_ = frameTime;
    const int width = pixels.width();
    const int height = pixels.height();
    // For 1920×1080 the scale is 1/3, giving 640×360; frames at most 640 wide keep a scale of 1.
    const double scale = std::min(static_cast<double>(maximumWidth) / width, 1.0);
    const int scaledWidth = static_cast<int>(width * scale);
    const int scaledHeight = static_cast<int>(height * scale);
    // A frame thin enough to round to zero after scaling, such as 3000×1, gets no preview.
    if (scaledWidth <= 0 || scaledHeight <= 0) return std::nullopt;
    std::shared_ptr<PixelBuffer> scaled;
    const PixelBuffer* image = &pixels;
    if (scaledWidth != width || scaledHeight != height) {
        scaled = PixelBuffer::create(scaledWidth, scaledHeight);
        if (!resampleBGRA(pixels.view(), scaled->mutableView())) return std::nullopt;
        image = scaled.get();
    }
    auto jpeg = JPEGCodec::encode(*image, jpegQuality);
    if (jpeg.empty()) return std::nullopt;
    // The index advances only on success, so preview numbers have no gaps.
    ++frameIndex_;
    CapturePreviewFrame frame{sourceId_, scaledWidth, scaledHeight, frameTime, frameIndex_, halvexBase64Encode(jpeg)};
    lastJPEG_ = std::move(jpeg);
    return frame;
}

}  // namespace halvex
