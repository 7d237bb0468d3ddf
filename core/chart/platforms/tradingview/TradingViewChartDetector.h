#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"
#include "core/chart/platforms/tradingview/TradingViewRowVerdict.h"
#include "core/chart/platforms/tradingview/TradingViewSymbolReader.h"
#include "core/chart/platforms/tradingview/TradingViewTextRules.h"
#include "core/chart/reading/ChartCandidateScreening.h"
#include "core/chart/reading/ChartPaneMerge.h"
#include "core/chart/reading/TextRow.h"
#include "core/chart/records/ChartCandidateDecision.h"
#include "core/chart/records/ChartClassification.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartOCRCandidate.h"
#include "core/chart/records/ChartProtectiveLevel.h"
#include "core/chart/records/ChartTradeObservation.h"

namespace halvex::tradingview {

// Decides from the recognised, pixel-annotated texts of one frame whether a TradingView position is
// open and reads it (signed quantity, P&L, currency, protective levels, label and badge), explaining
// every text it considered. Pure functions, callable from any thread.

const std::string& version();
// What the user must keep visible for the reader to work, and what it cannot do.
const std::vector<std::string>& requirements();
const std::vector<std::string>& limitations();

// What the TradingView reader adds to the shared screening of texts.
const ChartCandidateScreen& candidateScreen();

struct ProtectiveLevels {
    std::optional<ChartProtectiveLevel> takeProfit;
    std::optional<ChartProtectiveLevel> stopLoss;

    bool operator==(const ProtectiveLevels&) const = default;
};

// A row that reads as a position or protective label, kept to find the take-profit and stop-loss.
struct ProtectiveEntry {
    double centerY = 0;
    double centerX = 0;
    ChartLabelReading reading;
    std::string text;
    std::optional<ChartVisualRole> role;

    bool operator==(const ProtectiveEntry&) const = default;
};

// One frame or one pane, in the coordinates of the analysed image. Without pixel analysis text
// alone never confirms a position.
ChartClassification classifyDetailed(const std::vector<ChartOCRCandidate>& candidates, double observedAt,
                                      bool pixelAnalysisAvailable);
// A multi-pane layout: every pane is classified on its own and only the strongest position is
// tracked; the others are recorded as seen but untracked.
ChartClassification classifyDetailed(const std::vector<ChartPaneReading>& panes, double observedAt,
                                     bool pixelAnalysisAvailable);

ChartTradeObservation classify(const std::vector<ChartOCRCandidate>& candidates, double observedAt,
                               bool pixelAnalysisAvailable = true);

// The take-profit and stop-loss among the entries near the position label (`near`, `atCenterX`),
// in its unit when one is given, leaving out the label's own text.
ProtectiveLevels protectiveLevels(double near, double atCenterX, std::optional<ChartPnLUnit> matchingUnit,
                                  const std::string& excluding, const std::vector<ProtectiveEntry>& entries);

// Accepted first, then rejections that say something about the chart, then low-confidence,
// outside-band and empty-text ones; stable within a tier; at most 12.
std::vector<ChartCandidateDecision> prioritised(std::vector<ChartCandidateDecision> decisions);

// The first 60 candidates, each tagged with the reason of a rejected decision whose text equals or
// contains the candidate's text.
std::vector<ChartOCRCandidate> annotate(const std::vector<ChartOCRCandidate>& candidates,
                                        const std::vector<ChartCandidateDecision>& decisions);

ChartTradeObservation notDetected(double observedAt, const std::vector<ChartOCRCandidate>& candidates,
                                  const std::vector<ChartOCRCandidate>& usable,
                                  const std::vector<ChartCandidateDecision>& decisions);

}  // namespace halvex::tradingview
