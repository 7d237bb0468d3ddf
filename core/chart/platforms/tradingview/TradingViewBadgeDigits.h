#pragma once

#include <array>
#include <optional>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartRecognitionTools.h"
#include "core/media/GreyImage.h"
#include "core/media/PixelRect.h"

namespace halvex::tradingview {

// A magnified grey crop around a badge with the badge's horizontal span as fractions of its width.
struct BadgeQuantityCrop {
    GreyImage image;
    double badgeMinXFraction = 0;
    double badgeMaxXFraction = 0;

    bool operator==(const BadgeQuantityCrop&) const = default;
};

// One attempt of the badge digit reader.
struct BadgeQuantityAttempt {
    bool suppressBadgeColor = false;
    double targetBadgeHeight = 0;  // pixels
    double stretch = 1;            // extra horizontal magnification

    bool operator==(const BadgeQuantityAttempt&) const = default;
};

inline constexpr std::array<BadgeQuantityAttempt, 6> badgeQuantityPlan{{
    {true, 80, 1.0}, {true, 90, 1.5}, {false, 100, 1.0}, {true, 120, 1.0}, {true, 50, 2.2}, {false, 150, 1.0}}};

// The quantity printed in the badge at `badge` beside the text at `text` (pixel bounds in `frame`).
std::optional<double> recognizeBadgeQuantity(const PixelFrame& frame, const PixelRect& badge, const PixelRect& text,
                                             const ChartRecognitionTools& tools);

// The first confident number inside the badge span of the crop.
std::optional<double> readBadgeDigits(const BadgeQuantityCrop& crop, TextRecognizer& recognizer);

}  // namespace halvex::tradingview
