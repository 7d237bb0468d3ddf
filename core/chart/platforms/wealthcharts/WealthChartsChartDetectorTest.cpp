/*
 * Checks the one-pane classifier: a position box is read only when pixel analysis ran. A frame
 * without a position still reports its decisions and whether a lined position box was seen.
 */
#include <gtest/gtest.h>

#include "core/chart/platforms/wealthcharts/WealthChartsChartDetector.h"
#include "core/chart/reading/OCRCandidateTestSamples.h"
#include "core/chart/records/ChartRejectionRule.h"

namespace halvex::wealthcharts {
namespace {

// The badge is slightly wider and taller than the text, and both are centred on centerY.
ChartOCRCandidate boxed(const std::string& value, double centerY, const std::string& role) {
    ChartOCRCandidate candidate;
    candidate.text = value;
    candidate.confidence = 0.9;
    candidate.x = 0.4;
    candidate.y = centerY - 0.01;
    candidate.width = 0.1;
    candidate.height = 0.02;
    candidate.visualRole = testing::visualRole(role);
    candidate.badgeRect = ChartNormalizedRect{0.395, centerY - 0.015, 0.11, 0.03};
    return candidate;
}

TEST(WealthChartsChartDetector, APositionBoxIsReadOnlyWithPixelAnalysis) {
    const std::vector<ChartOCRCandidate> frame{boxed("2 | -1.25pt", 0.5, "wc-position")};
    const ChartClassification read = classifyDetailed(frame, 3, true);
    EXPECT_TRUE(read.observation.detected);
    EXPECT_EQ(read.observation.position, 2);
    EXPECT_EQ(read.observation.pnl, -1.25);

    const ChartClassification blind = classifyDetailed(frame, 3, false);
    EXPECT_FALSE(blind.observation.detected);
    ASSERT_EQ(blind.decisions.size(), 1u);
    EXPECT_EQ(blind.decisions[0].rejectionReason, rawValue(ChartRejectionRule::pixelAnalysisUnavailable));
    EXPECT_FALSE(blind.observation.positionLinePresent);
}

TEST(WealthChartsChartDetector, AFrameWithoutAPositionSaysWhatItSaw) {
    const ChartClassification read =
        classifyDetailed({boxed("0 | +1.00pt", 0.5, "wc-position"), boxed("Sell 1 | Limit", 0.7, "wc-limit")}, 3, true);
    EXPECT_FALSE(read.observation.detected);
    EXPECT_TRUE(read.observation.positionLinePresent);  // a lined position box was there
    EXPECT_EQ(read.decisions.size(), 2u);
    EXPECT_EQ(read.observation.selectionLog.size(), 2u);
}

}  // namespace
}  // namespace halvex::wealthcharts
