#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/CapturePreviewFrame.h"
#include "core/media/PixelBuffer.h"

namespace halvex {

// Turns captured frames into the previews the client sees: at most one every 0.4 s of frame time,
// scaled to at most 640 pixels wide, JPEG at quality 0.6, numbered from 1. Keeps the newest JPEG for
// "diagnosticFrame". Used on the engine's queue only.
class PreviewThrottle {
public:
    static constexpr double intervalSeconds = 0.4;
    static constexpr int maximumWidth = 640;
    static constexpr double jpegQuality = 0.6;

    explicit PreviewThrottle(std::string sourceId) : sourceId_(std::move(sourceId)) {}

    // The preview of a frame at `frameTime`, when one is due and previews are on; nothing otherwise,
    // or when scaling or encoding fails (the frame still counts as the last preview's time then).
    std::optional<CapturePreviewFrame> consider(const PixelBuffer& pixels, double frameTime);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The newest preview's JPEG; absent before the first.
    const std::optional<std::vector<std::uint8_t>>& lastJPEG() const { return lastJPEG_; }

private:
    std::string sourceId_;
    bool enabled_ = true;
    double lastPreviewAt_ = 0;
    std::int64_t frameIndex_ = 0;
    std::optional<std::vector<std::uint8_t>> lastJPEG_;
};

}  // namespace halvex
