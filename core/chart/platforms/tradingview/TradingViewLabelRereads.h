#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/chart/pixels/PixelFrame.h"
#include "core/chart/reading/ChartRecognitionTools.h"
#include "core/chart/records/ChartClassification.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/media/PixelRect.h"

namespace halvex::tradingview {

// A recognised position label whose badge was found by pixel analysis.
struct LocatedLabel {
    ChartNormalizedRect badge;
    ChartNormalizedRect label;
    ChartVisualRole role;
    std::int64_t side = 0;  // +1 long, −1 short

    bool operator==(const LocatedLabel&) const = default;
};

// Column strip tokens and the area they cover, in whole-frame normalised coordinates.
struct LabelColumnReading {
    std::vector<ChartOCRCandidate> tokens;
    ChartNormalizedRect region;

    bool operator==(const LabelColumnReading&) const = default;
};

// A reread that read a position of its label's side.
struct AcceptedLabelReread {
    ChartClassification classification;          // of the merged texts
    std::vector<ChartOCRCandidate> candidates;   // the merged texts, in the pane's coordinates
    std::string evidence;                        // which reread it was

    bool operator==(const AcceptedLabelReread&) const = default;
};

// Target label heights of the magnified crops, in pixels, in the order tried.
inline constexpr std::array<double, 3> labelRereadPlan{64, 96, 40};

std::vector<LocatedLabel> locatedLabels(const std::vector<ChartOCRCandidate>& candidates);

// The candidates with the first two located labels reread from the full-resolution frame when the
// reread reads a position of the label's side; `evidence` gains the tag of the accepted reread.
// Unchanged when the candidates already read a confident position with a protective level.
std::vector<ChartOCRCandidate> readLabelsAtFullResolution(const std::vector<ChartOCRCandidate>& candidates,
                                                          const PixelFrame& sourceFrame,
                                                          const std::optional<ChartPane>& pane, double observedAt,
                                                          std::vector<std::string>& evidence,
                                                          const ChartRecognitionTools& tools);

// One label (badge and text in whole-frame coordinates) reread from the full-resolution frame: its
// badge sharpened there, then the column strip and, with `magnifiedCrops`, the crops of the plan,
// each merged into `candidates` (in `pane`'s coordinates); the first that reads a position of the
// label's side. The badge digits are read at most once.
std::optional<AcceptedLabelReread> rereadLabel(const LocatedLabel& label,
                                               const std::vector<ChartOCRCandidate>& candidates,
                                               const PixelFrame& sourceFrame, const std::optional<ChartPane>& pane,
                                               double observedAt, bool magnifiedCrops,
                                               const ChartRecognitionTools& tools);

// The readable tokens of a grey strip through the chart height beside the badge; `badge` and
// `label` are pixel bounds in `sourceFrame`.
std::optional<LabelColumnReading> labelColumnTokens(const PixelFrame& sourceFrame, const PixelRect& badge,
                                                    const PixelRect& label, const ChartRecognitionTools& tools);

// The amount tokens followed by the bare numbers on their rows; empty without an amount token.
std::vector<ChartOCRCandidate> keepReadable(const std::vector<ChartOCRCandidate>& tokens);

// The candidates outside `replacing`, then the reread tokens sorted by x with the first token at the
// badge tagged with the badge, the role and the badge quantity. `quantity` is called at most once.
std::vector<ChartOCRCandidate> mergeReread(const std::vector<ChartOCRCandidate>& tokens,
                                           const std::vector<ChartOCRCandidate>& candidates,
                                           const ChartNormalizedRect& replacing, const ChartNormalizedRect& badgeRect,
                                           const ChartVisualRole& role,
                                           const std::function<std::optional<double>()>& quantity);

}  // namespace halvex::tradingview
