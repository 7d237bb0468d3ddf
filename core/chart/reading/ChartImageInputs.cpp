#include "core/chart/reading/ChartImageInputs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "core/chart/reading/PixelFrameResampling.h"
#include "core/support/HalvexNativeError.h"

namespace halvex {

namespace {

// Longest side of the frame the recogniser reads in a one-off analysis, as for a capture, for
// frames up to 16:9. The cap is there to bring dense (device pixel ratio 2) pictures down to the text size the
// recogniser reads best; a wider screen of ordinary density keeps its height, so it is only reduced
// while its short side exceeds the short side of a 2560-wide 16:9 frame.
constexpr std::int64_t analysisLongSide = 2560;
constexpr std::int64_t analysisShortSide = 1440;

}  // namespace

CaptureInputs captureInputs(const ImageView& image) {
    PixelFrame source = PixelFrame::copyOf(image);
    if (source.width <= 0 || source.height <= 0) {
        throw HalvexNativeError::invalidPayload(
            fmt::format("Chart analysis could not read the image pixels (no pixel buffer for {}x{}).",
                        image.width, image.height));
    }
    const std::int64_t longer = std::max(source.width, source.height);
    const std::int64_t shorter = std::min(source.width, source.height);
    const double scale = std::max(static_cast<double>(analysisLongSide) / static_cast<double>(longer),
                                  static_cast<double>(analysisShortSide) / static_cast<double>(shorter));
    if (scale < 1) {
        const auto width = std::max<std::int64_t>(1, std::llround(scale * static_cast<double>(source.width)));
        const auto height = std::max<std::int64_t>(1, std::llround(scale * static_cast<double>(source.height)));
        if (auto frame = resampledFrame(source, width, height)) return {std::move(*frame), std::move(source)};
    }
    PixelFrame frame = source;
    return {std::move(frame), std::move(source)};
}

}  // namespace halvex
