/*
 * Runs each sample text through the TradingView and the WealthCharts candidate screens, one text
 * at a time, and checks whether it is kept, silently dropped or refused under a named rule. Both
 * screens treat confidence and the chart band alike. They differ in which badge or box role may
 * sit outside the band, and only WealthCharts refuses its watermark.
 */
#include "core/chart/reading/ChartCandidateScreening.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"
#include "core/chart/platforms/wealthcharts/WealthChartsRowClassifier.h"
#include "core/chart/reading/OCRCandidateTestSamples.h"

namespace halvex {
namespace {

// Used for both a confidence and a vertical position, to show that a value that is not a number
// fails the rule it feeds instead of passing a comparison.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// What one platform's screening makes of one text: kept, dropped without a word, or refused.
struct Outcome {
    bool kept = false;
    std::optional<ChartRejectionRule> refusedFor;
};
const Outcome kept{true, std::nullopt};
const Outcome dropped{false, std::nullopt};
Outcome refused(ChartRejectionRule rule) { return {false, rule}; }

struct ScreeningCase {
    const char* what;
    ChartOCRCandidate candidate;
    Outcome tradingView;
    Outcome wealthCharts;
};

ChartOCRCandidate text(const std::string& words, double centreY, double confidence = 0.9,
                       std::optional<std::string> role = std::nullopt) {
    return testing::ocrCandidate(words, 0.4, centreY - 0.01, 0.1, 0.02, confidence, std::move(role));
}

// Screens the candidate alone, so kept means it is the one usable text. A refusal must record
// exactly one rejected decision naming the rule's raw value, while a kept or dropped text records
// no decision at all.
void expectOutcome(const ChartCandidateScreen& screen, const ChartOCRCandidate& candidate, const Outcome& expected,
                   const std::string& label) {
    std::vector<ChartCandidateDecision> decisions;
    const auto usable = screenedCandidates({candidate}, screen, decisions);
    EXPECT_EQ(usable.size() == 1, expected.kept) << label;
    if (expected.refusedFor) {
        ASSERT_EQ(decisions.size(), 1u) << label;
        EXPECT_EQ(decisions[0].rejectionReason, rawValue(*expected.refusedFor)) << label;
        EXPECT_FALSE(decisions[0].accepted) << label;
    } else {
        EXPECT_TRUE(decisions.empty()) << label;
    }
}

TEST(ChartCandidateScreening, BothPlatformsScreenTextsByOneRuleAndKeepOnlyTheirOwnRolesOutsideTheBand) {
    using R = ChartRejectionRule;
    const ScreeningCase cases[] = {
        {"a confident text in the chart", text("2 +125.50 USD", 0.5), kept, kept},
        {"white space only", text("   ", 0.5), dropped, dropped},
        {"too little confidence", text("2 +125.50 USD", 0.5, 0.1), refused(R::lowConfidence),
         refused(R::lowConfidence)},
        {"a confidence that is not a number", text("2 +125.50 USD", 0.5, nan), refused(R::lowConfidence),
         refused(R::lowConfidence)},
        {"the toolbar above the chart", text("Indicators", 0.97), refused(R::outsideChartBand),
         refused(R::outsideChartBand)},
        {"a position that is not a number", text("2 +125.50 USD", nan), refused(R::outsideChartBand),
         refused(R::outsideChartBand)},
        {"a filled badge's label above the band", text("2 +125.50 USD", 0.97, 0.9, "active-long"), kept,
         refused(R::outsideChartBand)},
        {"a boxed label below the band", text("2 | -$40.00", 0.03, 0.9, "wc-position"), refused(R::outsideChartBand),
         kept},
        {"the WealthCharts watermark", text("WealthCharts", 0.5), kept, refused(R::wcWatermark)},
    };
    // The same candidate goes to both screens, so each row shows where the platforms part: a
    // filled badge above the band, a box below it, and the watermark.
    for (const ScreeningCase& item : cases) {
        expectOutcome(tradingview::candidateScreen(), item.candidate, item.tradingView,
                      std::string("TradingView: ") + item.what);
        expectOutcome(wealthcharts::candidateScreen(), item.candidate, item.wealthCharts,
                      std::string("WealthCharts: ") + item.what);
    }
}

}  // namespace
}  // namespace halvex
