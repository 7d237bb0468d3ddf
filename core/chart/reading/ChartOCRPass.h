#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartRecognitionTools.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/media/ImageView.h"

namespace halvex {

// The recognition results of one scan, shared by the platform readers of that scan so that each
// (image, size) is recognised once and the pane split is computed once. Used by one scan on one
// thread; not thread-safe.
class ChartOCRPass {
public:
    // The pane split found for an analysis frame of this size.
    struct PaneSplit {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::vector<PixelFrame::PaneBounds> panes;

        bool operator==(const PaneSplit&) const = default;
    };

    explicit ChartOCRPass(ChartRecognitionTools tools);

    // The raw texts of `image` under `key` + "@WxH": stored ones on a hit, otherwise one recogniser
    // run (chart-label settings, minimum text height 0.007) whose result is stored. A recogniser
    // failure propagates and nothing is stored.
    std::vector<ChartOCRCandidate> rawCandidates(const ImageView& image, const std::string& key);

    // The pane split kept for a frame of this size, if any.
    std::optional<std::vector<PixelFrame::PaneBounds>> panes(std::int64_t width, std::int64_t height) const;
    void storePanes(std::int64_t width, std::int64_t height, std::vector<PixelFrame::PaneBounds> panes);

    std::int64_t visionPasses() const { return visionPasses_; }
    const ChartRecognitionTools& tools() const { return tools_; }

private:
    ChartRecognitionTools tools_;
    std::map<std::string, std::vector<ChartOCRCandidate>> raw_;
    std::optional<PaneSplit> panes_;
    std::int64_t visionPasses_ = 0;
};

}  // namespace halvex
