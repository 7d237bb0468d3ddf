/*
 * Keeps the recognition tools a pass was built with and remembers one pane split, keyed by the
 * frame's width and height, so later frames of the same size can reuse it; rawCandidates returns
 * an empty list for any image and text.
 */
#include "core/chart/tradingview/ChartOCRPass.h"

namespace halvex {

ChartOCRPass::ChartOCRPass(ChartRecognitionTools tools) : tools_(tools) {}

std::vector<ChartOCRCandidate> ChartOCRPass::rawCandidates(const ImageView&, const std::string&) { return {}; }

std::optional<std::vector<PixelFrame::PaneBounds>> ChartOCRPass::panes(std::int64_t width, std::int64_t height) const {
    // A hit needs both dimensions to match exactly; after a resize this yields nullopt until
    // storePanes is called for the new size.
    if (panes_ && panes_->width == width && panes_->height == height) return panes_->panes;
    return std::nullopt;
}

void ChartOCRPass::storePanes(std::int64_t width, std::int64_t height, std::vector<PixelFrame::PaneBounds> panes) {
    // Replaces any earlier split, so only the most recent frame size is remembered.
    panes_ = PaneSplit{width, height, std::move(panes)};
}

}  // namespace halvex
