/*
 * Merges the per-pane classifications of a split chart into one result. Each pane's candidates are
 * classified separately, and the detected panes are ordered by confidence, with ties broken by
 * pane index. The first detected pane is tracked: its accepted decisions are kept, each other
 * detected pane adds one rejected decision, and every pane's own rejections follow before the
 * prioritiser orders the list. rescaled moves pane-relative x into frame x, and relative does the
 * reverse. When no pane is detected, an undetected observation carries the merged log, snippets
 * and candidates.
 */
#include "core/chart/reading/ChartPaneMerge.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/chart/reading/TextCharacters.h"
#include "core/chart/reading/TextRow.h"

namespace halvex {

namespace {

// Confidences closer than this are a tie, broken by pane order.
constexpr double confidenceTolerance = 1e-6;
// Each decision's log line is cut to this limit in evidence, while selectionLog keeps the full
// line.
constexpr std::size_t logEvidenceLimit = 200;
// The evidence tags a reader gives its own selection; a merge of panes replaces them with the
// merged decisions' log.
constexpr std::string_view selectedPrefix = "selected";
constexpr std::string_view rejectedPrefix = "rejected(";

// Names the untracked pane with its position and confidence.
std::string untrackedPaneDetail(const ChartPane& pane, double position, double confidence) {
    return fmt::format("{} also shows a position ({} at confidence {:.2f}); Halvex tracks one at a time.", pane.label(),
                       formatQuantity(position), confidence);
}

bool higherConfidenceFirst(const ChartTradeObservation& a, const ChartPane& paneA, const ChartTradeObservation& b,
                           const ChartPane& paneB) {
    // Within 1e-6 the lower pane index wins, so equal confidences fall back to pane order.
    if (std::fabs(a.confidence - b.confidence) <= confidenceTolerance) return paneA.index < paneB.index;
    return a.confidence > b.confidence;
}

// Only a layout of two or more panes with positive width converts; a single pane's coordinates
// already span the frame.
bool convertsPane(const std::optional<ChartPane>& pane) { return pane && pane->count > 1 && pane->width() > 0; }

// The candidates with their boxes and badges moved along x by `convert` (panes split a frame
// across only).
template <typename Convert>
std::vector<ChartOCRCandidate> horizontallyConverted(std::vector<ChartOCRCandidate> candidates, const Convert& convert) {
    // Only x and width change, because side-by-side panes share y and height.
    for (ChartOCRCandidate& candidate : candidates) {
        const ChartNormalizedRect rect = convert(candidate.rect());
        candidate.x = rect.x;
        candidate.width = rect.width;
        if (candidate.badgeRect) candidate.badgeRect = convert(*candidate.badgeRect);
    }
    return candidates;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

ChartClassification mergedPanes(const std::vector<ChartPaneReading>& panes, double observedAt,
                                const PaneClassifier& classifyPane, const DecisionPrioritiser& prioritise) {
    // With no panes, the classifier's answer for no candidates is the result.
    if (panes.empty()) return classifyPane({});
    std::vector<ChartClassification> results;
    results.reserve(panes.size());
    for (const ChartPaneReading& reading : panes) results.push_back(classifyPane(reading.candidates));
    // Decisions name their pane only when the layout has several.
    const auto inLayout = [](const ChartPane& pane) {
        // A layout with fewer than two panes leaves the pane unset on its decisions.
        return pane.count >= 2 ? std::optional<ChartPane>(pane) : std::nullopt;
    };

    // Detected panes, strongest first; insertion keeps equal confidences in pane order.
    std::vector<std::size_t> detected;
    for (std::size_t index = 0; index < panes.size(); ++index) {
        if (!results[index].observation.detected) continue;
        auto at = detected.end();
        // Insertion from the back: a new index moves left only past entries it beats. For example,
        // confidences 0.8 (pane 0), 0.9 (pane 1) and 0.8 (pane 2) give the order 1, 0, 2.
        while (at != detected.begin() &&
               higherConfidenceFirst(results[index].observation, panes[index].pane, results[*(at - 1)].observation,
                                     panes[*(at - 1)].pane)) {
            --at;
        }
        detected.insert(at, index);
    }

    std::vector<ChartCandidateDecision> merged;
    if (!detected.empty()) {
        const std::size_t tracked = detected.front();
        // Each decision is taken by value, so setting its pane leaves results unchanged.
        for (ChartCandidateDecision decision : results[tracked].decisions) {
            if (!decision.accepted) continue;
            decision.pane = inLayout(panes[tracked].pane);
            merged.push_back(std::move(decision));
        }
        // Each further detected pane becomes one rejected entry; its text and visual role come
        // from its first accepted decision, or stay empty if it has none.
        for (auto other = detected.begin() + 1; other != detected.end(); ++other) {
            const ChartClassification& result = results[*other];
            const auto accepted = std::find_if(result.decisions.begin(), result.decisions.end(),
                                               [](const ChartCandidateDecision& d) { return d.accepted; });
            const ChartPane& pane = panes[*other].pane;
            merged.push_back({accepted != result.decisions.end() ? accepted->text : std::string(), false,
                              rawValue(ChartRejectionRule::secondPositionNotTracked),
                              untrackedPaneDetail(pane, result.observation.position.value_or(0),
                                                  result.observation.confidence),
                              accepted != result.decisions.end() ? accepted->visualRole : std::nullopt, pane});
        }
    }
    // Rejected decisions from every pane, the tracked one included, are added in pane order.
    for (std::size_t index = 0; index < panes.size(); ++index) {
        for (ChartCandidateDecision decision : results[index].decisions) {
            if (decision.accepted) continue;
            decision.pane = inLayout(panes[index].pane);
            merged.push_back(std::move(decision));
        }
    }
    // The merge log and evidence below are built from the prioritiser's output.
    merged = prioritise(std::move(merged));

    std::vector<ChartOCRCandidate> allCandidates;
    std::int64_t recognized = 0;
    for (std::size_t index = 0; index < panes.size(); ++index) {
        // Every recognised text is counted, including those past candidateLimit, so
        // recognizedTextCount can exceed the number of pooled candidates.
        recognized += static_cast<std::int64_t>(panes[index].candidates.size());
        // Each pane's candidates are converted to whole-frame x before they are pooled.
        for (ChartOCRCandidate& candidate : rescaled(results[index].observation.candidates, panes[index].pane)) {
            if (allCandidates.size() == candidateLimit) break;
            allCandidates.push_back(std::move(candidate));
        }
    }
    std::vector<std::string> mergedLog;
    for (const ChartCandidateDecision& decision : merged) mergedLog.push_back(decision.logLine());

    if (!detected.empty()) {
        const std::size_t tracked = detected.front();
        ChartTradeObservation observation = results[tracked].observation;
        std::vector<std::string> evidence;
        for (std::string& tag : observation.evidence) {
            // The reader's own selected and rejected tags described only its pane, so they are
            // replaced by the merged log.
            if (tag.starts_with(selectedPrefix) || tag.starts_with(rejectedPrefix)) continue;
            evidence.push_back(std::move(tag));
        }
        append(evidence, logEvidence(merged));
        observation.evidence = std::move(evidence);
        observation.candidates = std::move(allCandidates);
        observation.recognizedTextCount = recognized;
        observation.selectionLog = std::move(mergedLog);
        const ChartPane& pane = panes[tracked].pane;
        // The label and badge rects are rescaled through the tracked pane like the candidates, so
        // they land in frame x too.
        if (observation.labelRect) observation.labelRect = rescaled(*observation.labelRect, pane);
        if (observation.badgeRect) observation.badgeRect = rescaled(*observation.badgeRect, pane);
        observation.pane = pane;
        // The symbol is taken from the pane reading, replacing whatever the classification
        // carried.
        observation.symbol = panes[tracked].symbol;
        return {std::move(observation), std::move(merged)};
    }

    // With no detection, a fresh observation stamped observedAt is returned; its other detection
    // fields stay default.
    ChartTradeObservation observation;
    observation.observedAt = observedAt;
    observation.evidence = logEvidence(merged);
    for (const ChartClassification& result : results) {
        for (const std::string& snippet : result.observation.textSnippets) {
            // Snippets are taken across panes in pane order, up to snippetCount in total.
            if (observation.textSnippets.size() == snippetCount) break;
            observation.textSnippets.push_back(snippet);
        }
    }
    observation.candidates = std::move(allCandidates);
    observation.recognizedTextCount = recognized;
    observation.selectionLog = std::move(mergedLog);
    return {std::move(observation), std::move(merged)};
}

ChartNormalizedRect rescaled(const ChartNormalizedRect& rect, const ChartPane& pane) {
    const double width = pane.width();
    // A single pane, or a non-positive or NaN width, leaves the rect unchanged. In a pane from
    // minX 0.5 with width 0.5, x 0.2 and width 0.1 become x 0.6 and width 0.05.
    if (pane.count < 2 || !(width > 0)) return rect;
    return {pane.minX + width * rect.x, rect.y, width * rect.width, rect.height};
}

std::vector<ChartOCRCandidate> rescaled(const std::vector<ChartOCRCandidate>& candidates, const ChartPane& pane) {
    if (pane.count < 2 || !(pane.width() > 0)) return candidates;
    return horizontallyConverted(candidates, [&](const ChartNormalizedRect& rect) { return rescaled(rect, pane); });
}

std::vector<ChartOCRCandidate> relative(const std::vector<ChartOCRCandidate>& candidates,
                                        const std::optional<ChartPane>& pane) {
    if (!convertsPane(pane)) return candidates;
    return horizontallyConverted(candidates, [&](const ChartNormalizedRect& rect) { return relative(rect, pane); });
}

ChartNormalizedRect relative(const ChartNormalizedRect& rect, const std::optional<ChartPane>& pane) {
    if (!convertsPane(pane)) return rect;
    const double width = pane->width();
    // The inverse of rescaled: x 0.6 in a pane from 0.5 of width 0.5 gives (0.6 − 0.5) / 0.5 =
    // 0.2.
    return {(rect.x - pane->minX) / width, rect.y, rect.width / width, rect.height};
}

std::vector<std::string> logEvidence(const std::vector<ChartCandidateDecision>& decisions) {
    std::vector<std::string> lines;
    lines.reserve(decisions.size());
    for (const ChartCandidateDecision& decision : decisions) {
        // Evidence holds each decision's log line cut to logEvidenceLimit.
        lines.push_back(TextCharacters::prefix(decision.logLine(), logEvidenceLimit));
    }
    return lines;
}

}  // namespace halvex
