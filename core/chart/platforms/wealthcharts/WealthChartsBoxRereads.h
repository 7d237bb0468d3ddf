#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartRecognitionTools.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex::wealthcharts {

inline constexpr const char* boxRereadTag = "wc-box-reread";
// Unreadable boxes reread per pane and scan.
inline constexpr std::size_t boxRereadsPerPass = 3;
// A box's text is reread about this many rows high, where the recogniser reads digits best; a thin
// minus sign before a small amount comes and goes with the scale, so a reread that does not read
// as a label is tried once more at each further height.
inline constexpr std::array<double, 3> rereadTextHeights{48, 64, 40};

// Whether a raw text could be a box label: it holds a digit or an order verb.
bool worthProbing(const std::string& text);

// The candidates in the order their boxes are reread: lined position boxes, then other position
// boxes, then the rest, each group in its given order.
std::vector<ChartOCRCandidate> rereadOrder(const std::vector<ChartOCRCandidate>& candidates);

// The candidates whose centre lies in `rect` (edges included), left to right.
std::vector<ChartOCRCandidate> inside(const std::vector<ChartOCRCandidate>& candidates, const ChartNormalizedRect& rect);

// The texts of one pane (or of the whole frame when `pane` is absent) with each outlined box whose
// text does not read as a position or an amounted bracket row read again from its interior in the
// full-resolution `sourceFrame`; an accepted reread replaces every text of its box. Adds
// `boxRereadTag` to `evidence` (once) when a box was replaced. Failures leave the texts as they were.
std::vector<ChartOCRCandidate> rereadBoxes(const std::vector<ChartOCRCandidate>& candidates,
                                           const PixelFrame& sourceFrame, const std::optional<ChartPane>& pane,
                                           std::vector<std::string>& evidence, const ChartRecognitionTools& tools);

}  // namespace halvex::wealthcharts
