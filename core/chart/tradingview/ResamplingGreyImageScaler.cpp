/*
 * The resampling scaler's scaled method returns nullopt for every image and target size.
 */
#include "core/chart/tradingview/ResamplingGreyImageScaler.h"

namespace halvex {

std::optional<GreyImage> ResamplingGreyImageScaler::scaled(const GreyImage&, std::int64_t, std::int64_t) const {
    return std::nullopt;
}

}  // namespace halvex
