#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chart/records/ChartCandidateDecision.h"
#include "core/chart/records/ChartClassification.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"

namespace halvex {

// The recognised texts of one chart pane, in the pane's own coordinates (x and width relative to
// the pane), with the symbol read from them.
struct ChartPaneReading {
    ChartPane pane;
    std::vector<ChartOCRCandidate> candidates;
    std::optional<std::string> symbol;

    bool operator==(const ChartPaneReading&) const = default;
};

// An observation keeps at most this many candidates and this many text snippets.
inline constexpr std::size_t candidateLimit = 60;
inline constexpr std::size_t snippetCount = 6;

// Orders and trims a reader's decisions for the log.
using DecisionPrioritiser = std::function<std::vector<ChartCandidateDecision>(std::vector<ChartCandidateDecision>)>;
// A reader's classification of one pane's texts (pane coordinates).
using PaneClassifier = std::function<ChartClassification(const std::vector<ChartOCRCandidate>&)>;

// The panes classified one by one with `classifyPane` and merged into one classification of the
// layout: the strongest detected pane (leftmost on a tie) is tracked, every other detected pane is
// recorded as seen but untracked, and the decisions of all panes are ordered by `prioritise`.
// Without panes, the classification of no text. Shared by the platform readers; pure.
ChartClassification mergedPanes(const std::vector<ChartPaneReading>& panes, double observedAt,
                                const PaneClassifier& classifyPane, const DecisionPrioritiser& prioritise);

// Pane coordinates to frame coordinates; unchanged for a single pane or a pane without width.
std::vector<ChartOCRCandidate> rescaled(const std::vector<ChartOCRCandidate>& candidates, const ChartPane& pane);
ChartNormalizedRect rescaled(const ChartNormalizedRect& rect, const ChartPane& pane);

// Whole-frame coordinates into the coordinates of `pane` (unchanged for no pane or a single pane).
std::vector<ChartOCRCandidate> relative(const std::vector<ChartOCRCandidate>& candidates,
                                        const std::optional<ChartPane>& pane);
ChartNormalizedRect relative(const ChartNormalizedRect& rect, const std::optional<ChartPane>& pane);

// Each decision's log line, cut to 200 characters.
std::vector<std::string> logEvidence(const std::vector<ChartCandidateDecision>& decisions);

}  // namespace halvex
