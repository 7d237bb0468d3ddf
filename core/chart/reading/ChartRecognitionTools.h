#pragma once

#include "core/chart/pixels/GreyImageScaler.h"
#include "core/chart/reading/TextRecognizer.h"

namespace halvex {

// What the chart readers need from the platform to read one scan: the text recogniser and the grey
// magnifier for label and badge crops. Both outlive every reader that is handed this record.
struct ChartRecognitionTools {
    TextRecognizer& recognizer;
    const GreyImageScaler& scaler;
};

}  // namespace halvex
