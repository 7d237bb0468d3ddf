#pragma once

#include <cstdint>
#include <vector>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/TextRecognizer.h"
#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex {

// The texts of a magnified crop, mapped back into the whole-frame normalised coordinates of the
// frame (`frameWidth` × `frameHeight`) it was cut from. A recogniser failure reads as nothing.
std::vector<ChartOCRCandidate> recognizeCrop(const PixelFrame::LabelCrop& crop, std::int64_t frameWidth,
                                             std::int64_t frameHeight, float minimumTextHeight,
                                             TextRecognizer& recognizer);

}  // namespace halvex
