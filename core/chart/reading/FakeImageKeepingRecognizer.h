#pragma once

#include <vector>

#include "core/chart/reading/FakeTextRecognizer.h"
#include "core/chart/reading/TextRecognizer.h"
#include "core/media/GreyImage.h"

namespace halvex {

// A scripted recogniser that keeps a copy of every grey image it is shown, so a test can look at
// what a reader drew before recognising it.
class FakeImageKeepingRecognizer : public FakeTextRecognizer {
public:
    std::vector<RecognizedTextLine> recognize(const ImageView& image, const TextRecognitionSettings& settings) override {
        if (image.isUsable() && image.format == PixelFormat::grey) {
            GreyImage copy{image.width, image.height, {}};
            for (std::int64_t y = 0; y < image.height; ++y) {
                copy.pixels.insert(copy.pixels.end(), image.row(y), image.row(y) + image.width);
            }
            images.push_back(std::move(copy));
        }
        return FakeTextRecognizer::recognize(image, settings);
    }

    std::vector<GreyImage> images;
};

}  // namespace halvex
