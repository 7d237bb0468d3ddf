#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chart/records/ChartCandidateDecision.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex {

// A text the recogniser is less sure of than this (its confidence runs from 0 to 1) is noise: the
// chart readers never accepted a label read with less.
inline constexpr double minimumCandidateConfidence = 0.15;
// The part of the frame's height (from the bottom) where chart texts stand; above and below are the
// toolbars, the tabs and the time axis, whose texts only ever look like labels.
inline constexpr double chartBandLow = 0.06;
inline constexpr double chartBandHigh = 0.94;

// What one platform adds to the shared screening of recognised texts.
struct ChartCandidateScreen {
    // A refusal of the platform's own, checked first: the rule (whose explanation is the detail), or
    // nothing.
    std::function<std::optional<ChartRejectionRule>(const std::string& text)> refusal;
    // Whether a text with this visual role is kept although it lies outside the chart band.
    std::function<bool(const std::optional<ChartVisualRole>& visualRole)> keptOutsideBand;
};

// The candidates worth reading, in their order. An empty text is dropped without a word; any other
// is refused, with a decision appended to `decisions`, when the platform's own rule refuses it, when
// its confidence is below the minimum or not a number, or when its centre lies outside the chart
// band (or is not a number) and its role is not one the platform keeps there. Pure.
std::vector<ChartOCRCandidate> screenedCandidates(const std::vector<ChartOCRCandidate>& candidates,
                                                  const ChartCandidateScreen& screen,
                                                  std::vector<ChartCandidateDecision>& decisions);

}  // namespace halvex
