/*
 * Turns a classification's decisions into their log lines, one per decision, in the same order.
 */
#include "core/chart/records/ChartClassification.h"

namespace halvex {

std::vector<std::string> ChartClassification::selectionLog() const {
    std::vector<std::string> lines;
    lines.reserve(decisions.size());
    for (const ChartCandidateDecision& decision : decisions) lines.push_back(decision.logLine());
    return lines;
}

}  // namespace halvex
