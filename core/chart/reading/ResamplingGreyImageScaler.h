#pragma once

#include "core/chart/pixels/GreyImageScaler.h"

namespace halvex {

// The grey magnifier the chart readers use on real frames: bilinear resampling at pixel centres,
// so magnified strokes keep soft edges the recogniser reads better than blocky ones. Stateless.
class ResamplingGreyImageScaler final : public GreyImageScaler {
public:
    std::optional<GreyImage> scaled(const GreyImage& source, std::int64_t width, std::int64_t height) const override;
};

}  // namespace halvex
