/*
 * Caches recogniser output for one scan. rawCandidates keys each result by the caller's key plus
 * the image's pixel size, runs the recogniser only on a miss and counts each run. panes and
 * storePanes keep a single pane split, tied to the frame size it was stored for.
 */
#include "core/chart/reading/ChartOCRPass.h"

#include <utility>

namespace halvex {

ChartOCRPass::ChartOCRPass(ChartRecognitionTools tools) : tools_(tools) {}

std::vector<ChartOCRCandidate> ChartOCRPass::rawCandidates(const ImageView& image, const std::string& key) {
    // The size is part of the key, so one name at two sizes gives two separate results.
    const std::string sizedKey = key + "@" + std::to_string(image.width) + "x" + std::to_string(image.height);
    if (const auto found = raw_.find(sizedKey); found != raw_.end()) return found->second;

    const std::vector<RecognizedTextLine> lines =
        tools_.recognizer.recognize(image, TextRecognitionSettings::chartLabels(legibleTextHeight(image.height)));
    // The run is counted only after recognize returns, so a throwing run is neither counted nor
    // stored.
    ++visionPasses_;
    std::vector<ChartOCRCandidate> candidates;
    candidates.reserve(lines.size());
    for (const RecognizedTextLine& line : lines) {
        ChartOCRCandidate candidate;
        candidate.text = line.text;
        candidate.confidence = line.confidence;
        candidate.x = line.x;
        candidate.y = line.y;
        candidate.width = line.width;
        candidate.height = line.height;
        candidates.push_back(std::move(candidate));
    }
    // Stored only after a successful conversion; the cache holds its own copy of the candidates.
    raw_.emplace(sizedKey, candidates);
    return candidates;
}

std::optional<std::vector<PixelFrame::PaneBounds>> ChartOCRPass::panes(std::int64_t width, std::int64_t height) const {
    // A stored split answers only for the exact width and height it was stored with.
    if (panes_ && panes_->width == width && panes_->height == height) return panes_->panes;
    return std::nullopt;
}

void ChartOCRPass::storePanes(std::int64_t width, std::int64_t height, std::vector<PixelFrame::PaneBounds> panes) {
    panes_ = PaneSplit{width, height, std::move(panes)};
}

}  // namespace halvex
