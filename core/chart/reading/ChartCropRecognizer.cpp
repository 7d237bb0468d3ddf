#include "core/chart/reading/ChartCropRecognizer.h"

#include <exception>

namespace halvex {

std::vector<ChartOCRCandidate> recognizeCrop(const PixelFrame::LabelCrop& crop, std::int64_t frameWidth,
                                             std::int64_t frameHeight, float minimumTextHeight,
                                             TextRecognizer& recognizer) {
    if (!crop.origin.hasArea() || frameWidth <= 0 || frameHeight <= 0) return {};
    std::vector<RecognizedTextLine> lines;
    try {
        lines = recognizer.recognize(crop.image.view(), TextRecognitionSettings::chartLabels(minimumTextHeight));
    } catch (const std::exception&) {
        // A reread is a second chance; when the recogniser cannot run, the scan keeps what it had.
        return {};
    }

    // Boxes are normalised to the magnified crop, so they map through the crop's place in the frame
    // whatever the magnification was.
    const auto cropWidth = static_cast<double>(crop.origin.width());
    const auto cropHeight = static_cast<double>(crop.origin.height());
    const auto width = static_cast<double>(frameWidth);
    const auto height = static_cast<double>(frameHeight);
    std::vector<ChartOCRCandidate> candidates;
    candidates.reserve(lines.size());
    for (const RecognizedTextLine& line : lines) {
        const double minX = line.x;
        const double maxX = line.x + line.width;
        const double minY = line.y;
        const double maxY = line.y + line.height;
        ChartOCRCandidate candidate;
        candidate.text = line.text;
        candidate.confidence = line.confidence;
        candidate.x = (minX * cropWidth + static_cast<double>(crop.origin.minX)) / width;
        candidate.width = (maxX - minX) * cropWidth / width;
        const double bottomRow = static_cast<double>(crop.origin.maxY) - minY * cropHeight;
        candidate.y = 1.0 - bottomRow / height;
        candidate.height = (maxY - minY) * cropHeight / height;
        if (!(candidate.width > 0) || !(candidate.height > 0)) continue;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

}  // namespace halvex
