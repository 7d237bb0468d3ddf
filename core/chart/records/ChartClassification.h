#pragma once

#include <string>
#include <vector>

#include "core/chart/records/ChartCandidateDecision.h"
#include "core/chart/records/ChartTradeObservation.h"

namespace halvex {

// A platform reader's reading of one frame (or layout), with every decision behind it, already
// prioritised.
struct ChartClassification {
    ChartTradeObservation observation;
    std::vector<ChartCandidateDecision> decisions;

    bool operator==(const ChartClassification&) const = default;

    // The log line of each decision, in order.
    std::vector<std::string> selectionLog() const;
};

}  // namespace halvex
