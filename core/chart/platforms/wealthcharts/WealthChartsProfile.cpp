/*
 * Adapts the shared chart platform profile to WealthCharts by forwarding each recognition stage to
 * a wealthcharts function: the box probe, the box rereads, the symbol reader and the detailed
 * classifier.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsProfile.h"

#include "core/chart/platforms/wealthcharts/FuturesSymbols.h"
#include "core/chart/platforms/wealthcharts/WealthChartsBoxProbe.h"
#include "core/chart/platforms/wealthcharts/WealthChartsBoxRereads.h"
#include "core/chart/platforms/wealthcharts/WealthChartsChartDetector.h"

namespace halvex::wealthcharts {

ChartOCRCandidate WealthChartsProfile::enrich(const ChartOCRCandidate& candidate, const PixelFrame& frame,
                                              const ChartRecognitionTools&) const {
    // A text that is not worth probing comes back untouched, keeping whatever role and hints it
    // already had.
    if (!wealthcharts::worthProbing(candidate.text)) return candidate;
    const WealthChartsBoxProbe probe = wealthcharts::probeOutlinedBox(frame, candidate.rect());
    ChartOCRCandidate refined = candidate;
    refined.visualRole = probe.role;
    // The hints from any earlier pass are cleared, so only this probe's result describes the box.
    refined.quantityHint.reset();
    refined.rejectionReason.reset();
    refined.badgeRect.reset();
    // A badge is set only when the probe found bounds and the frame has a nonzero size to
    // normalise against.
    if (probe.bounds && frame.width > 0 && frame.height > 0) refined.badgeRect = frame.normalizedRect(*probe.bounds);
    return refined;
}

std::vector<ChartOCRCandidate> WealthChartsProfile::readLabelsAtFullResolution(
    const std::vector<ChartOCRCandidate>& candidates, const PixelFrame& sourceFrame, const std::optional<ChartPane>& pane,
    double, std::vector<std::string>& evidence, const ChartRecognitionTools& tools) const {
    return wealthcharts::rereadBoxes(candidates, sourceFrame, pane, evidence, tools);
}

std::optional<std::string> WealthChartsProfile::readSymbol(const std::vector<ChartOCRCandidate>& candidates,
                                                           const std::optional<std::string>& windowTitle) const {
    return wealthcharts::readSymbol(candidates, windowTitle);
}

ChartClassification WealthChartsProfile::classify(const std::vector<ChartPaneReading>& panes, double observedAt) const {
    return wealthcharts::classifyDetailed(panes, observedAt, true);
}

}  // namespace halvex::wealthcharts
