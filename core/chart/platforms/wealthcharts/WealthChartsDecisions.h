#pragma once

#include <string>
#include <vector>

#include "core/chart/platforms/wealthcharts/WealthChartsLabelGrammar.h"
#include "core/chart/records/ChartCandidateDecision.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/chart/records/ChartRejectionRule.h"
#include "core/chart/records/ChartTradeObservation.h"

namespace halvex::wealthcharts {

// At most this many decisions are reported for one frame.
inline constexpr std::size_t reportedDecisionLimit = 40;

// A word as a sentence starts it: «SELL» reads «Sell».
std::string capitalised(const std::string& word);
// A rejection of one row of this frame (decisions name their pane only in multi-pane layouts).
ChartCandidateDecision rejectedRow(const std::string& text, ChartRejectionRule rule, std::optional<std::string> detail,
                                   const std::optional<ChartVisualRole>& role);
// Puts the decisions into the observation: as evidence lines (each cut short) and as its selection log.
void recordDecisions(ChartTradeObservation& observation, const std::vector<ChartCandidateDecision>& decisions);

// A number as a person writes it: whole numbers without decimals, others in the shortest form.
std::string formatted(double value);
// «Sell 1 limit +665.00 USD», or «… no readable amount».
std::string describe(const BracketReading& bracket);

// Accepted first; then outranked rows and rejections that say something about the chart; then rows
// without an outlined box; then low-confidence, out-of-band and empty texts. Stable within a rank,
// at most reportedDecisionLimit.
std::vector<ChartCandidateDecision> prioritised(std::vector<ChartCandidateDecision> decisions);

// Each candidate with the reason of the first rejection whose text is the candidate's (normalised)
// text, or else of the first whose text contains it.
std::vector<ChartOCRCandidate> annotate(const std::vector<ChartOCRCandidate>& candidates,
                                        const std::vector<ChartCandidateDecision>& decisions);

// The reading of a frame without a position: the decisions as evidence and selection log, the six
// highest usable texts as snippets, the candidates annotated.
ChartTradeObservation notDetected(double observedAt, const std::vector<ChartOCRCandidate>& candidates,
                                  const std::vector<ChartOCRCandidate>& usable,
                                  const std::vector<ChartCandidateDecision>& decisions, bool positionLinePresent);

}  // namespace halvex::wealthcharts
